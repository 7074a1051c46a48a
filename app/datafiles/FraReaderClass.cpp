// Impedance data-file reader.
#include "datafiles/FraReaderClass.h"

#include <cerrno>
#include <cstring>

#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"

using platform::MsgButtons;
using platform::MsgIcon;

bool FraReaderClass::OpenFile() { return OpenSource(binio::ByteSource::File(Filename)); }

// Filename is replaced before the checks, so messages name the source just given. The order after
// that matters: the version must be decoded before FirstRecord can tell where records begin, and
// only then can the length be tested and the position set. GetResult relies on that position and
// on a zero match count.
bool FraReaderClass::OpenSource(const binio::ByteSource& source) {
  Filename = source.Name();
  if (Filename.empty()) {
    ui_.MsgBox("Error opening FRA data file : No data filename specified", MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  if (SourceFileID(source) != kIdFra) {
    ui_.MsgBox("FRA data file '" + Filename + "' is not valid", MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  in_.Close();
  if (!in_.Open(source)) {
    ui_.MsgBox("Error opening data file '" + Filename + "'\r\n\r\n" + std::strerror(errno), MsgButtons::OK,
               MsgIcon::Critical);
    return false;
  }
  // These 120 bytes are the whole version 3 header; in other versions the first record stands at
  // 696, and the header bytes between are not read here.
  uint8_t head[120];
  if (!in_.Read(head, sizeof head)) {
    in_.Close();
    ui_.MsgBox("FRA data file '" + Filename + "' is not valid", MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  binio::BinReader r(head, sizeof head);
  // Each read moves r onward, so the calls must stay in file order: 32 bytes passed over, 16 of
  // version, the date, then 32 of name.
  r.ReadText(32);
  std::string v = r.ReadText(16);
  // A field of blanks only gives npos, caught on the next line. For " 4" followed by blanks, a and
  // b are both 1, so one character, "4", is kept.
  size_t a = v.find_first_not_of(' '), b = v.find_last_not_of(' ');
  version_ = a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
  // A field filled with NULs keeps them in version_, which would never equal "4"; the comparisons
  // therefore use the text before the first NUL. Without a NUL, find gives npos and substr takes
  // everything.
  trimmedVersion_ = version_.substr(0, version_.find('\0'));
  // An unknown version only warns: the file stays open with its date and name readable, but
  // GetResult delivers nothing from it.
  const bool known = trimmedVersion_ == "3" || trimmedVersion_ == "4" || trimmedVersion_ == "5";
  if (!known)
    ui_.MsgBox("This FRA data file is not supported. You may experience problems when viewing the results in a "
               "table or graph",
               MsgButtons::OK, MsgIcon::Exclamation);
  // The run writes the whole header with its first point, so a file that
  // ends before the first record was cut short: it would read as a file
  // without results.
  if (known && in_.Length() < FirstRecord()) {
    in_.Close();
    ui_.MsgBox("The FRA data file '" + Filename + "' is incomplete and cannot be opened", MsgButtons::OK,
               MsgIcon::Critical);
    return false;
  }
  ExperimentStartDate = r.ReadDate();
  experimentName_ = r.ReadText(32);
  in_.Seek(FirstRecord());
  recordsPassed_ = 0;
  return true;
}

int16_t FraReaderClass::CloseFile() {
  in_.Close();
  return 0;
}

// Reads on from the current position, counting records that pass the filter, until the count
// reaches Start. Raising Start by one per call thus walks the file once. On false, o is unchanged.
bool FraReaderClass::GetResult(ResultClass& o) {
  if (!in_.IsOpen()) return false;
  const bool v5 = trimmedVersion_ == "5";
  if (!v5 && trimmedVersion_ != "3" && trimmedVersion_ != "4") return false;
  // With 5 matches passed, Start 6 reads on, while Start 5 or less goes back and counts from 1
  // again. A Start of 0 is never reached, so the whole file is read and false returned.
  if (Start <= recordsPassed_) {
    in_.Seek(FirstRecord());
    recordsPassed_ = 0;
  }
  const size_t size = v5 ? 80 : 84;
  uint8_t rec[84];
  // A record cut short by the end of the file (a run still writing it) is
  // not delivered; it is read once it is complete.
  while (in_.Length() - in_.Pos() > 4) {
    if (!in_.Read(rec, size)) return false;
    binio::BinReader r(rec, size);
    // Made anew for each record, so fields that versions 3 and 4 do not store (amplitude and
    // ranges) come out as 0.
    ResultClass p;
    int32_t stepRepeat, scheduleRepeat;
    p.DateTime = r.ReadDate();
    p.PointNumber = r.ReadI16();
    if (v5) {
      p.Unit = r.ReadI16();
      p.Channel = r.ReadI16();
      p.Step = r.ReadI16();
      stepRepeat = r.ReadI32();
      scheduleRepeat = r.ReadI32();
      p.VoltageRange7350 = r.ReadI16();
      p.CurrentRange7350 = r.ReadI16();
      p.Amplitude = r.ReadF32();
      p.Frequency = r.ReadF64();
      p.VoltageReal = r.ReadF64();
      p.VoltageImaginary = r.ReadF64();
      p.CurrentReal = r.ReadF64();
      p.CurrentImaginary = r.ReadF64();
      p.VoltageRange3315 = r.ReadI16();
      p.CurrentRange3315 = r.ReadI16();
      p.Status = r.ReadI32();
    } else {
      p.Frequency = r.ReadF64();
      p.Unit = r.ReadI16();
      p.Channel = r.ReadI16();
      p.Step = r.ReadI16();
      stepRepeat = r.ReadI16();
      scheduleRepeat = r.ReadI16();
      p.VoltageReal = r.ReadF64();
      p.VoltageImaginary = r.ReadF64();
      p.CurrentReal = r.ReadF64();
      p.CurrentImaginary = r.ReadF64();
      p.Status = 16;
    }
    pacer_.Sometimes();
    // Compared as stored, from 0: Unit 2 selects records that are delivered as unit 3.
    if ((Unit != -1 && Unit != p.Unit) || (Channel != -1 && Channel != p.Channel)) continue;
    if (++recordsPassed_ != Start) continue;
    // Version 5 stores the repeats in 32 bits but ResultClass holds 16, so a value that does not
    // fit is refused, not wrapped. The record is already counted, so asking for the next Start
    // goes past it.
    if (stepRepeat < -32768 || stepRepeat > 32767 || scheduleRepeat < -32768 || scheduleRepeat > 32767) return false;
    o.DateTime = p.DateTime;
    o.PointNumber = p.PointNumber;
    o.Unit = static_cast<int16_t>(p.Unit + 1);
    o.Channel = static_cast<int16_t>(p.Channel + 1);
    o.Step = p.Step;
    o.StepRepeat = static_cast<int16_t>(stepRepeat);
    o.ScheduleRepeat = static_cast<int16_t>(scheduleRepeat);
    o.Amplitude = p.Amplitude;
    o.Frequency = p.Frequency;
    o.VoltageReal = p.VoltageReal;
    o.VoltageImaginary = p.VoltageImaginary;
    o.CurrentReal = p.CurrentReal;
    o.CurrentImaginary = p.CurrentImaginary;
    o.VoltageRange7350 = p.VoltageRange7350;
    o.CurrentRange7350 = p.CurrentRange7350;
    o.VoltageRange3315 = p.VoltageRange3315;
    o.CurrentRange3315 = p.CurrentRange3315;
    o.Status = p.Status;
    return true;
  }
  return false;
}
