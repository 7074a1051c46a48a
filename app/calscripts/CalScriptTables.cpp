// The script's table commands: a value at a channel's table location, the
// table shown, written to the unit's RAM and flash or read back, results
// stored, logged and written to the per-serial files.
#include <cstdio>
#include <map>

#include "calscripts/CalScript.h"
#include "calscripts/CalScriptFiles.h"
#include "caltables/CaliFunc.h"
#include "caltables/CalibrationState.h"
#include "platform/MsgBoxTypes.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"

namespace calscripts {

using platform::MsgButtons;
using platform::MsgIcon;

// Picks the table by channel number: 0 is the unit, 1-8 main, 9-16 AuxT and 17-32 AuxV, each kind
// indexed from 0. Channel 9 is thus AuxT index 0 and channel 32 is AuxV index 15. A failed lookup
// and a channel above 32 both return 0, so a caller cannot tell them from a stored 0. Only the PC
// copy is read, not the unit.
float Interpreter::GetChannelLocationValue() {
  int16_t unit = RequireUnit();
  const int c = s_.ScriptChannel;
  float v = 0;
  bool ok = true;
  if (c == 0)
    ok = GetCalItemFromTableUnit(host_.Prompts(), cal_, unit, s_.TableLocation, v);
  else if (c <= 8)
    ok = GetCalItemFromTableMainChannel(host_.Prompts(), cal_, unit, static_cast<int16_t>(c - 1), s_.TableLocation, v);
  else if (c <= 16)
    ok = GetCalItemFromTableAuxTChannel(host_.Prompts(), cal_, unit, static_cast<int16_t>(c - 9), s_.TableLocation, v);
  else if (c <= 32)
    ok = GetCalItemFromTableAuxVChannel(host_.Prompts(), cal_, unit, static_cast<int16_t>(c - 17), s_.TableLocation, v);
  else {
    host_.MsgBox("LOCATION : Invalid channel, must be between 0 and 32", MsgButtons::OK, MsgIcon::Exclamation);
    return 0;
  }
  return ok ? v : 0;
}

namespace {
// Uses the same channel ranges as GetChannelLocationValue, and the two must stay in step because
// WriteTable checks one with the other. Whatever is above 16 goes to AuxV, so the caller must
// refuse channels above 32 first.
bool PutChannelLocationValue(platform::Ui& ui, CalibrationState& cal, int16_t unit, int c, int16_t loc, float v) {
  if (c == 0) return PutCalItemIntoTableUnit(ui, cal, unit, loc, v);
  if (c <= 8) return PutCalItemIntoTableMainChannel(ui, cal, unit, static_cast<int16_t>(c - 1), loc, v);
  if (c <= 16) return PutCalItemIntoTableAuxTChannel(ui, cal, unit, static_cast<int16_t>(c - 9), loc, v);
  return PutCalItemIntoTableAuxVChannel(ui, cal, unit, static_cast<int16_t>(c - 17), loc, v);
}

const char* KindName(int c) { return c == 0 ? "Unit" : c <= 8 ? "Main channel" : c <= 16 ? "AuxT channel" : "AuxV channel"; }
}  // namespace

void Interpreter::View() {
  // Checked here so that a bad channel takes the script's error path; GetChannelLocationValue
  // alone would show a box and return 0.
  if (s_.ScriptChannel > 32) throw ScriptError("Subscript out of range");
  float v = GetChannelLocationValue();
  const std::string loc = std::to_string(s_.TableLocation);
  if (s_.ScriptChannel == 0)
    host_.AddText("Value held in unit table at location " + loc + " = " + NumberText(v));
  else
    host_.AddText("Value held in channel " + std::to_string(s_.ScriptChannel) + " table at location " + loc + " = " +
                  NumberText(v));
}

void Interpreter::WriteTable() {
  host_.AddText("Writing to table");
  int16_t unit = RequireUnit();
  if (s_.ScriptChannel > 32) throw ScriptError("Subscript out of range");
  PutChannelLocationValue(host_.Prompts(), cal_, unit, s_.ScriptChannel, s_.TableLocation, s_.FunctionResult);
  // The value is read back from the PC copy and compared exactly, so a change in the last bit
  // counts as a failed verify, and so does a NaN result, which never equals itself.
  float back = GetChannelLocationValue();
  const std::string loc = std::to_string(s_.TableLocation);
  if (back != s_.FunctionResult)
    host_.AddText("Table value verify failed!");
  else if (s_.ScriptChannel == 0)
    host_.AddText("Value " + NumberText(s_.FunctionResult) + " written unit to table at location " + loc);
  else
    host_.AddText("Value " + NumberText(s_.FunctionResult) + " written to channel table at location " + loc);
}

// Sends the whole table of the script channel from the PC copy to the unit, then reads it back and
// compares the bytes. A refused channel command or write aborts the script; a failed read or a
// mismatch is only reported, and the script goes on.
void Interpreter::WriteFlash() {
  host_.AddText("Writing to flash");
  int16_t unit = RequireUnit();
  const int c = s_.ScriptChannel;
  if (c > 32) throw ScriptError("Subscript out of range");
  // Comes before the date stamp, so a refused channel command leaves the PC copy unchanged.
  if (!host_.SendCommand(unit, "CH" + std::to_string(c) + ";")) return AbortTrace(c == 0 ? "CH0 failed" : "CHx failed");
  // The unit and auxiliary tables carry the date they were written.
  if (c == 0)
    cal_.CalDataUnit[unit].SetDate(host_.OleNow());
  else if (c >= 9 && c <= 16)
    cal_.CalDataAuxTChannel[unit][c - 9].SetDate(host_.OleNow());
  else if (c >= 17)
    cal_.CalDataAuxVChannel[unit][c - 17].SetDate(host_.OleNow());
  // Packed only after the date is set, so that the bytes sent, and later compared, include the new
  // date. Main channels 1-8 get no date here.
  const std::string sent = CalTableBytes(cal_, unit, c);
  if (!host_.WriteTable(unit, c, sent)) return AbortTrace(std::string(KindName(c)) + " cal write failed");
  std::string back;
  if (!host_.ReadTable(unit, c, back)) {
    host_.Trace("Cal read failed");
    host_.AddText("Flash read error");
    back.clear();
  }
  // Brings both strings to one length, so a short reply is compared as if filled up with zero
  // bytes and extra bytes are dropped. After a failed read the whole of it is zeros.
  back.resize(sent.size(), '\0');
  if (back == sent) return host_.AddText("Verified OK");
  // The lengths are equal and the contents differ, so the search stops at a real difference. The
  // trace counts from 1: a difference at index 0 is reported as byte 1.
  size_t p = 0;
  while (p < sent.size() && sent[p] == back[p]) ++p;
  if (c == 0)
    host_.Trace("Received cal data differs from the transmitted one");
  else
    host_.Trace("Received cal data differs from the transmitted one at byte " + std::to_string(p + 1));
  host_.AddText("Verify failed");
}

// Replaces the PC copy of the channel's table with the unit's. The copy is touched only after the
// read has succeeded, so an abort leaves the earlier values in place; after a success, unsaved
// WriteTable changes to that table are overwritten.
void Interpreter::ReadFlash() {
  host_.AddText("Reading the flash");
  int16_t unit = RequireUnit();
  const int c = s_.ScriptChannel;
  if (c > 32) throw ScriptError("Subscript out of range");
  if (!host_.SendCommand(unit, "CH" + std::to_string(c) + ";")) return AbortTrace("CHx failed");
  std::string bytes;
  if (!host_.ReadTable(unit, c, bytes)) return AbortTrace(std::string(KindName(c)) + " cal read failed");
  StoreCalTableBytes(cal_, unit, c, bytes);
}

void Interpreter::WriteRam() {
  host_.AddText("Writing to ram");
  // Tested before the unit is asked for, so channel 0 gets this box even when no unit is chosen.
  // It does not stop the script.
  if (s_.ScriptChannel == 0) {
    host_.MsgBox("WRITERAM can only be used on main channels", MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  int16_t unit = RequireUnit();
  if (s_.ScriptChannel > 32) throw ScriptError("Subscript out of range");
  if (!host_.SendCommand(unit, "CH" + std::to_string(s_.ScriptChannel) + ";")) return AbortTrace("CHx failed");
  const std::string loc = std::to_string(s_.TableLocation);
  // The location goes out before the value, and each command must be taken before the next is
  // sent. For channel 2 and location 5 the unit gets "CH2;", "YV5;" and then "YP" with the value.
  // Nothing is read back, so the closing line only means that the commands were taken.
  if (!host_.SendCommand(unit, "YV" + loc + ";")) return AbortTrace("Command YV failed");
  if (!host_.SendCommand(unit, "YP" + NumberText(s_.FunctionResult) + ";")) return AbortTrace("Command YP failed");
  host_.AddText("Value " + NumberText(s_.FunctionResult) + " written to ram at location " + loc);
}

// The argument is a slot, a space and a source: "3 DVM" puts the last DVM reading into store 3,
// and "3 1.5" puts in the number itself.
void Interpreter::Store(const std::string& arg) {
  std::string slotText, source;
  if (!SplitFirst(arg, slotText, source)) throw ScriptError("STORE needs a slot and a value");
  int16_t slot = ParseInt16(slotText);
  // Every name that NamedValue finds with both flags on needs an entry here; otherwise the lookup
  // below throws std::out_of_range, which is not a ScriptError.
  static const std::map<std::string, std::string> labels{
      {"7350V", "7350V placed into store "},       {"7350I", "7350I placed into store "},
      {"7350A", "7350A placed into store "},       {"7350T", "7350T placed into store "},
      {"DVM", "DVM result placed into store "},    {"MAG", "FRA magnitude placed into store "},
      {"PHASE", "FRA phase placed into store "},   {"CALCONST", "CALCONST placed into store "},
      {"R01", "R0.1 value placed into store "},    {"R1", "R1 value placed into store "},
      {"R10", "R10 value placed into store "},     {"R100", "R100 value placed into store "},
      {"R1K", "R1K value placed into store "},     {"R10K", "R10K value placed into store "},
      {"RESULT", "Result value placed into store "}};
  bool found = false;
  float v = NamedValue(source, true, true, &found);
  std::string label;
  if (found)
    label = labels.at(source);
  else {
    v = ToSingle(ParseNumber(source));
    label = "Value " + source + " placed into store ";
  }
  // Script slots 1-10 map to array indexes 0-9. The check comes before the store is changed, but
  // after the source is read, so a bad source is reported ahead of a bad slot.
  if (slot < 1 || slot > 10) throw ScriptError("Subscript out of range: store " + std::to_string(slot));
  s_.ValueStore[static_cast<size_t>(slot - 1)] = v;
  host_.AddText(label + std::to_string(slot));
}

// Records a value for the current channel and test, with the pass flag as it stands at that
// moment, so the limit check must come first. An earlier record of the same channel and test is
// overwritten. Only memory changes; WriteLog puts the table on disk.
void Interpreter::LogResult(const std::string& arg) {
  bool found = false;
  float v = NamedValue(arg, false, false, &found);
  if (!found) v = ToSingle(ParseNumber(arg));
  // Channel and test count from 1 in the script and from 0 in the table, so 0 would give a
  // negative index.
  if (s_.ScriptChannel < 1 || s_.TestNumber < 1) throw ScriptError("Subscript out of range");
  ScriptResultType& r = s_.LoggedResults.At(s_.ScriptChannel - 1, s_.TestNumber - 1);
  r.Logged = true;
  r.Passed = s_.TestPassed;
  r.Value = v;
}

// The results log is rewritten whole from the logged results, through a
// temporary file beside it: a write that fails leaves the log of the
// results logged before whole.
void Interpreter::WriteLog() {
  const std::string path = SerialFile(s_.SerialPath, s_.Serial, ".log");
  // The text is complete before the file is opened, and a refused serial number has already thrown
  // by then.
  const std::string text = ResultsLogText(s_.LoggedResults);
  try {
    binio::AtomicSave save(path, binio::AtomicSave::AtLink::Replace);  // a name the program makes
    save.File().Write(text.data(), text.size());
    save.Commit();
  } catch (const binio::IoError& e) {
    throw ScriptError("Path/File access error: " + path + " (" + e.what() + ")");
  }
}

// Appends one line to the serial's text log. A known name, resistors included, is written as its
// number; other text goes out word for word, so a script can write headings and remarks.
void Interpreter::WriteToFile(const std::string& arg) {
  bool found = false;
  float v = NamedValue(arg, true, false, &found);
  std::string text = found ? NumberText(v) : arg;
  std::string path = SerialFile(s_.SerialPath, s_.Serial, ".txt");
  text += "\r\n";
  try {
    std::FILE* f = binio::OpenForAppend(path);
    // The write result is kept so that the file is closed even after a short write. The close is
    // checked too, because buffered data may only fail to reach the disk at that point.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) throw ScriptError("Path/File access error: " + path);
  } catch (const binio::IoError& e) {
    throw ScriptError("Path/File access error: " + path + " (" + e.what() + ")");
  }
}

}  // namespace calscripts
