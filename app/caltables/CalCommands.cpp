/*
 * Carries out the calibration table commands: retrieving and sending tables between a unit and the
 * PC copy, making defaults, saving and loading table files, and exporting and importing text. Each
 * command first takes a CommandScope, which keeps a second one out through a flag in
 * CalibrationState, and checks the unit number before using it as an index. The transfers walk the
 * tables through ForEachUnitTable, while the table file commands share RunFileDialogs.
 * TableRetrieved ties them together: a full retrieval sets it, making defaults clears it, and
 * saving warns when it is false. CalUnitListText stands apart and only formats a unit's line.
 */
#include "caltables/CalCommands.h"

#include <functional>
#include <variant>

#include "caltables/CalTableFiles.h"
#include "caltables/CalText.h"
#include "caltables/CaliFunc.h"
#include "caltables/CalibrationState.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Shell.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/DbgTrace.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "platform/ProgramEnd.h"

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// One command at a time; the flag is held for the command's whole run.
class CommandScope {
 public:
  // A constructor cannot refuse its caller, so a busy flag shows the message and leaves held_
  // false. Every command must test Held() and return before doing any work.
  explicit CommandScope(const CalibrationContext& cx) : cal_(cx.state) {
    if (cal_.CalTableCommandInProgress) {
      cx.ui().MsgBox("Another calibration table command or calibration script is running. Try again when it has finished.",
                   MsgButtons::OK, MsgIcon::Exclamation);
      return;
    }
    cal_.CalTableCommandInProgress = held_ = true;
  }
  ~CommandScope() {
    const platform::InDestructor inDestructor;
    // Only the holder clears the flag. A refused command is destroyed as well, and without this
    // test it would release the command that is still running.
    if (held_) cal_.CalTableCommandInProgress = false;
  }
  // A copy would also believe it held the flag and would clear it when destroyed, while the
  // original was still at work.
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;
  bool Held() const { return held_; }

 private:
  CalibrationState& cal_;
  bool held_ = false;
};

bool UnitChosen(platform::Ui& ui, const CalCommandTarget& t) {
  // The unit number indexes the per-unit arrays in CalibrationState, so this check has to come
  // before any table is touched. It reports the problem itself; callers just return.
  if (t.unit >= 0 && t.unit < kCalUnits) return true;
  ui.MsgBox("There is no unit to use. Add a unit to the hardware list first.", MsgButtons::OK, MsgIcon::Exclamation);
  return false;
}

// A unit whose channels a run holds must not have its table selection moved.
bool UnitFree(const CalibrationContext& cx, int u) {
  // Looks the unit up by number, so it may be called only after UnitChosen has accepted that
  // number.
  UnitClass& unit = cx.system.UnitAt(u);
  if (unit.GetNumberOfActiveChannels() == 0) return true;
  cx.ui().MsgBox(TrimString(unit.Name()) + " is running an experiment. Its calibration tables can be read or written once the experiment has ended.",
               MsgButtons::OK, MsgIcon::Exclamation);
  return false;
}

std::string TableLabel(int n) { return n == 0 ? "Unit" : "Channel " + std::to_string(n); }
std::string SelectFailedLine(int n) { return n == 0 ? "CH0 failed" : "CH" + std::to_string(n) + " failed"; }

// The tables a unit's option cards give it, in order, up to table 24.
int LastTable(SystemClass& system, int u) {
  const int16_t cards = system.UnitAt(u).OptionCard();
  // Table 0 is the unit's own and each group after it has eight: no option card ends at main
  // channel table 8, one card adds 9 to 16, and two or more add 17 to 24.
  return cards > 1 ? 24 : cards > 0 ? 16 : 8;
}

// Calls fn(n, record) for tables 0 to LastTable(u) of unit u's PC copy.
template <class Fn>
void ForEachUnitTable(const CalibrationContext& cx, int u, Fn&& fn) {
  // fn receives a reference to the stored record, so a caller can fill the PC copy directly. It is
  // compiled for each record type, which is why callers pass a generic lambda.
  CalibrationState& cal = cx.state;
  const size_t s = static_cast<size_t>(u);
  const int last = LastTable(cx.system, u);
  for (int n = 0; n <= last; ++n) {
    // The subtraction turns a table number into an index within its group: 8 is main channel
    // record 7, 9 is auxiliary temperature record 0, 16 is record 7 there, 17 is auxiliary voltage
    // record 0 and 24 its record 7.
    if (n == 0) fn(n, cal.CalDataUnit[s]);
    else if (n <= 8) fn(n, cal.CalDataMainChannel[s][static_cast<size_t>(n - 1)]);
    else if (n <= 16) fn(n, cal.CalDataAuxTChannel[s][static_cast<size_t>(n - 9)]);
    else fn(n, cal.CalDataAuxVChannel[s][static_cast<size_t>(n - 17)]);
  }
}

// Moves the hardware system's current unit. The narrowing to 16 bits loses nothing once UnitChosen
// has limited the number.
void SetUnitCursor(SystemClass& system, int u) { system.SetUnitIndex(static_cast<int16_t>(u)); }

}  // namespace

void RetrieveCalTables(const CalibrationContext& cx, const CalCommandTarget& t) {
  CommandScope scope(cx);
  if (!scope.Held()) return;
  if (cx.ui().MsgBox("This will overwrite the current calibration table in memory.\r\n\r\nAre you sure that you wish to proceed?",
                  MsgButtons::OKCancel, MsgIcon::Question) == MsgResult::Cancel)
    return;
  // The order matters: the short-circuit stops UnitFree from looking up a unit number that
  // UnitChosen has refused.
  if (!UnitChosen(cx.ui(), t) || !UnitFree(cx, t.unit)) return;
  t.addText("Retrieving table...");
  SetUnitCursor(cx.system, t.unit);
  // One failed table is enough to turn this false, and no later success sets it back.
  bool everyTable = true;
  ForEachUnitTable(cx, t.unit, [&](int n, auto& rec) {
    t.addText(TableLabel(n));
    const CalTransfer r = ReadCalTable(cx.ui(), cx.commands, n, rec, static_cast<int16_t>(t.unit));
    // Returning leaves only the lambda, so after either outcome the walk goes on to the next
    // table.
    if (r == CalTransfer::Ok) return;
    everyTable = false;
    // The trace tells a refused table selection from a failed read; the user sees the same error
    // line for both.
    DbgBox(r == CalTransfer::SelectRefused ? SelectFailedLine(n) : "Cal read failed");
    t.addText("** Error **");
  });
  t.addText("Done");
  // A copy with tables still missing is not the unit's: the save keeps warning.
  cx.state.TableRetrieved = everyTable;
}

// Writes each table and reads it straight back, so the verdict rests on what the unit returns and
// not only on the write's result. The PC copy is passed as const and stays as it is.
void SendCalTables(const CalibrationContext& cx, const CalCommandTarget& t) {
  CommandScope scope(cx);
  if (!scope.Held()) return;
  if (cx.ui().MsgBox("This will overwrite existing calibration constants.\r\n\r\nAre you sure that you wish to proceed?",
                  MsgButtons::OKCancel, MsgIcon::Question) == MsgResult::Cancel)
    return;
  if (!UnitChosen(cx.ui(), t) || !UnitFree(cx, t.unit)) return;
  t.addText("Transmitting table...");
  SetUnitCursor(cx.system, t.unit);
  const auto unit = static_cast<int16_t>(t.unit);
  ForEachUnitTable(cx, t.unit, [&](int n, const auto& sent) {
    t.addText(TableLabel(n));
    const CalTransfer w = WriteCalTable(cx.ui(), cx.commands, n, sent, unit);
    // Without a selected table there is nothing useful to read back, so this table ends here and
    // the next one follows.
    if (w == CalTransfer::SelectRefused) {
      DbgBox(SelectFailedLine(n));
      t.addText("** Error **");
      return;
    }
    // Unlike a refused selection, a failed write does not end the table: it is still read back, so
    // the error line can be followed by a verdict.
    if (w == CalTransfer::Failed) {
      DbgBox("Cal write failed");
      t.addText("** Error **");
    }
    // decay_t strips the const and the reference from sent, giving a separate, writable record of
    // the same type for the readback.
    std::decay_t<decltype(sent)> received;
    if (ReadCalTable(cx.ui(), cx.commands, n, received, unit) != CalTransfer::Ok) {
      // Nothing came back to compare: no verdict for this table.
      DbgBox("Cal read failed");
      t.addText("** Error **");
      return;
    }
    // CompareCalTables returns true when the two records differ, so true is the failure case.
    t.addText(CompareCalTables(sent, received) ? "** Verify failed **" : "Verified OK");
  });
  t.addText("Done");
}

void CreateDefaultCalTables(const CalibrationContext& cx, const CalCommandTarget& t) {
  CommandScope scope(cx);
  // UnitFree is not asked here: the defaults go only into the PC copy, and no table is sent to the
  // unit.
  if (!scope.Held() || !UnitChosen(cx.ui(), t)) return;
  t.addText("Creating defaults...");
  SetUnitCursor(cx.system, t.unit);
  CalibrationState& cal = cx.state;
  const size_t s = static_cast<size_t>(t.unit);
  // Only an explicit Yes counts; any other result leaves that group of tables as it was.
  auto ask = [&cx](const char* q) { return cx.ui().MsgBox(q, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes; };
  if (ask("Do you want to create defaults for the unit and main channels?")) {
    t.addText("Making unit defaults");
    cal.CalDataUnit[s] = MakeDefaultCalDataUnit(CommandClock(cx.commands), t.place);
    t.addText("Making main channel defaults");
    for (auto& r : cal.CalDataMainChannel[s]) r = MakeDefaultCalDataMainChannel();
  }
  const int16_t cards = cx.system.UnitAt(t.unit).OptionCard();
  // The card thresholds match LastTable: one card offers the temperature tables, two or more also
  // offer the voltage tables. The second question comes whatever the answer to the first.
  if (cards > 0) {
    if (ask("Do you want to create defaults for board 4?")) {
      t.addText("Making auxiliary temperature channel defaults");
      for (auto& r : cal.CalDataAuxTChannel[s]) r = MakeDefaultCalDataAuxTChannel(CommandClock(cx.commands), t.place);
    }
    if (cards > 1 && ask("Do you want to create defaults for the board 16s?")) {
      t.addText("Making auxiliary voltage channel defaults");
      for (int k = 0; k < 8; ++k) cal.CalDataAuxVChannel[s][static_cast<size_t>(k)] = MakeDefaultCalDataAuxVChannel(CommandClock(cx.commands), t.place);
    }
  }
  t.addText("Done");
  // The PC copy no longer counts as the unit's own contents, so the next SaveCalTableFiles asks
  // for confirmation.
  cal.TableRetrieved = false;
}

namespace {

struct FileDialogTexts {
  const char* saveTitle;
  const char* saveFilter;
  const char* loadTitle;
  const char* loadFilter;
};

const FileDialogTexts& DialogTexts(CalFile f) {
  // The rows are picked by the numeric value of CalFile, so their order must follow that enum and
  // a new file kind needs its own row. Being static, the array outlives the returned reference.
  static const FileDialogTexts kTexts[] = {
      {"Choose a Unit/MainChannel Flash Table filename to save to (Cancel to skip)...",
       "Unit/Main Flash Tables (*.ftb)|*.ftb",
       "Choose a Unit/MainChannel Flash Table filename to load from (Cancel to skip)...",
       "Unit/Main Flash Tables (*.ftb)|*.ftb"},
      {"Choose an Aux Temp EEPROM Table filename to save to (Cancel to skip)...", "Aux Temp EEPROM Tables (*.etm)|*.etm",
       "Choose a Aux Temp EEPROM Table filename to load from (Cancel to skip)...",
       "Aux Temp. EEPROM Tables (*.etm)|*.etm"},
      {"Choose an AuxV Card 1 EEPROM Table filename to save to (Cancel to skip)...",
       "AuxV Card 1 EEPROM Table (*.ev1)|*.ev1",
       "Choose a AuxV Card 1 EEPROM Table filename to load from (Cancel to skip)...",
       "Aux Voltage Card 1 EEPROM Tables (*.ev1)|*.ev1"},
      {"Choose an AuxV Card 2 EEPROM Table filename to save to (Cancel to skip)...",
       "AuxV Card 2 EEPROM Table (*.ev2)|*.ev2",
       "Choose a AuxV Card 2 EEPROM Table filename to load from (Cancel to skip)...",
       "Aux Voltage Card 2 EEPROM Tables (*.ev2)|*.ev2"},
  };
  return kTexts[static_cast<int>(f)];
}

// Where a table file dialog starts: the folder of the table file last
// chosen, else the data folder; never the program's working folder.
std::string TableStartFolder(const std::string& lastTableFile, const std::function<std::string()>& dataFolder) {
  const std::string last = TrimString(lastTableFile);
  // The data folder is asked for only when no table file has been chosen yet.
  return last.empty() ? dataFolder() : TrimToDir(last);
}

// The four dialogs of the save or the load, .ftb first; each later one
// offers the name the previous one ended with, under its own extension.
// Each starts in the folder of the file last chosen, which it updates.
template <class Fn>
void RunFileDialogs(platform::Ui& ui, bool save, std::string& lastTableFile, const std::function<std::string()>& dataFolder,
                    Fn&& onChosen) {
  // Choosing "rig.ftb" leaves "rig" here, so the next dialog offers the same name with the .etm
  // extension. Until a file is chosen it is empty and the offer is the extension alone.
  std::string base;  // the file last chosen, without its own extension
  for (CalFile f : kCalFiles) {
    const std::string offered = base + CalFileExtension(f);
    platform::FileDialogOptions opt;
    const FileDialogTexts& texts = DialogTexts(f);
    opt.title = save ? texts.saveTitle : texts.loadTitle;
    opt.filter = save ? texts.saveFilter : texts.loadFilter;
    opt.fileName = offered;
    // Saving warns about replacing a file and loading insists on an existing one, so the two
    // options are always opposites.
    opt.overwritePrompt = save;
    opt.fileMustExist = !save;
    opt.initialDir = TableStartFolder(lastTableFile, dataFolder);
    std::string chosen;
    if (save) {
      chosen = ui.SaveFileDialog(opt);
    } else {
      auto files = ui.OpenFileDialog(opt);
      if (!files.empty()) chosen = files.front();
    }
    // A skip changes neither base nor lastTableFile, so the next dialog still builds on the last
    // file really chosen.
    if (chosen.empty()) continue;  // this file is skipped
    base = CalFileBase(chosen, f);
    // Remembered before onChosen runs, so the folder is kept even if saving or loading that file
    // then fails.
    lastTableFile = chosen;
    onChosen(f, chosen);
  }
}

}  // namespace

void SaveCalTableFiles(const CalibrationContext& cx, const CalCommandTarget& t) {
  CommandScope scope(cx);
  if (!scope.Held() || !UnitChosen(cx.ui(), t)) return;
  // The question comes only when the PC copy is not known to be a full retrieval; anything but Yes
  // ends the command before the first dialog.
  if (!cx.state.TableRetrieved &&
      cx.ui().MsgBox("You have not yet retrieved the 7350 flash contents. Are you sure you wish to save the table?",
                  MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes)
    return;
  RunFileDialogs(cx.ui(), true, cx.state.LastTableFile, cx.dataFolder, [&](CalFile f, const std::string& path) {
    SetUnitCursor(cx.system, t.unit);
    // Caught inside the callback, so one file that cannot be written is reported and the remaining
    // dialogs still appear.
    try {
      SaveCalFile(cx.state, f, t.unit, path);
    } catch (const std::exception& e) {
      cx.ui().MsgBox("The calibration table file was not saved.\r\n\r\n" + std::string(e.what()), MsgButtons::OK,
                  MsgIcon::Critical);
    }
  });
}

void LoadCalTableFiles(const CalibrationContext& cx, const CalCommandTarget& t) {
  CommandScope scope(cx);
  if (!scope.Held() || !UnitChosen(cx.ui(), t)) return;
  RunFileDialogs(cx.ui(), false, cx.state.LastTableFile, cx.dataFolder, [&](CalFile f, const std::string& path) {
    SetUnitCursor(cx.system, t.unit);
    // Each file is loaded as soon as it is chosen, so files loaded before a failure stay loaded;
    // the message speaks of the failed file only.
    try {
      LoadCalFile(cx.state, f, t.unit, path);
    } catch (const std::exception& e) {
      cx.ui().MsgBox("The calibration table file was not loaded; the PC's tables are unchanged.\r\n\r\n" +
                      std::string(e.what()),
                  MsgButtons::OK, MsgIcon::Critical);
    }
  });
}

namespace {

const char* const kTextFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";

void ExportError(platform::Ui& ui, const std::string& description) {
  ui.MsgBox("Error : " + description, MsgButtons::OK, MsgIcon::None);
}

}  // namespace

void ExportCalTables(const CalibrationContext& cx, const CalCommandTarget& t) {
  CommandScope scope(cx);
  if (!scope.Held()) return;
  platform::FileDialogOptions opt;
  opt.title = "Choose a text filename to save to...";
  opt.filter = kTextFilter;
  opt.initialDir = TableStartFolder(cx.state.LastTableFile, cx.dataFolder);
  opt.overwritePrompt = true;
  opt.fileMustExist = false;
  const std::string path = cx.ui().SaveFileDialog(opt);
  if (path.empty()) return ExportError(cx.ui(), "Cancel was selected.");
  // Kept in the shared state so that ImportCalTables can offer the same file name later.
  cx.state.CalDialogFileName = path;
  platform::BusyCursor busy;
  // The range is tested here instead of with UnitChosen so that the problem appears in the
  // export's own "Error : " form.
  if (t.unit < 0 || t.unit >= kCalUnits) return ExportError(cx.ui(), "There is no unit to use.");
  SetUnitCursor(cx.system, t.unit);
  try {
    // The whole text is built before the file is opened, so an exception while formatting happens
    // before anything is written.
    const std::string bytes = CalExportFileBytes(cx.state, t.unit);
    binio::AtomicSave save(path);
    save.File().WriteBytes(bytes.data(), bytes.size());
    save.Commit();
  } catch (const std::exception& e) {
    return ExportError(cx.ui(), e.what());
  }
  // The file is already saved at this point. What follows only tries to show it: the desktop
  // first, then the program's viewer if one was supplied, and an error only if neither is
  // available.
  if (platform::shell().OpenDocument(path)) return;
  // As reports and the log: without a desktop program for the file, the
  // program's own text viewer shows it.
  if (cx.showTextFile) return cx.showTextFile(path);
  ExportError(cx.ui(), "The text editor could not be started on " + path);
}

void ImportCalTables(const CalibrationContext& cx, const CalCommandTarget& t) {
  CommandScope scope(cx);
  if (!scope.Held()) return;
  platform::FileDialogOptions opt;
  opt.title = "Choose a Flash Table to load...";
  opt.filter = kTextFilter;
  opt.initialDir = TableStartFolder(cx.state.LastTableFile, cx.dataFolder);
  opt.fileName = cx.state.CalDialogFileName;
  opt.overwritePrompt = false;
  opt.fileMustExist = true;
  const auto files = cx.ui().OpenFileDialog(opt);
  // Cancelling ends quietly here, whereas the export reports it.
  if (files.empty()) return;
  const std::string& path = files.front();
  cx.state.CalDialogFileName = path;
  platform::BusyCursor busy;
  if (!UnitChosen(cx.ui(), t)) return;
  SetUnitCursor(cx.system, t.unit);
  cx.ui().MsgBox("Please note : This version of Galvora will only IMPORT unit and main channel constants", MsgButtons::OK,
              MsgIcon::Information);
  std::string bytes;
  try {
    binio::BinFile file(path, binio::BinFile::Mode::Read);
    char buf[65536];
    // Reads until a call returns 0 bytes, so the size need not be known beforehand; a 150000-byte
    // file takes at least three filled reads of this 65536-byte buffer.
    for (size_t n; (n = file.ReadSome(buf, sizeof buf)) > 0;) bytes.append(buf, n);
  } catch (const std::exception& e) {
    cx.ui().MsgBox("The calibration text file could not be read; the PC's tables are unchanged.\r\n\r\n" + std::string(e.what()),
                MsgButtons::OK, MsgIcon::Critical);
    return;
  }
  // The text is parsed completely into a separate result first. An error anywhere returns before
  // the PC copy is touched, which is what lets the message say the tables are unchanged.
  auto parsed = ParseCalImport(bytes);
  if (auto* err = std::get_if<CalImportError>(&parsed)) {
    cx.ui().MsgBox("The table was not imported from " + path + ": " + err->message + ".\r\n\r\nThe PC's tables are unchanged.",
                MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  const CalImport& in = std::get<CalImport>(parsed);
  const size_t s = static_cast<size_t>(t.unit);
  cx.state.CalDataUnit[s] = in.unit;
  // Only the unit and main channel records are replaced; the auxiliary tables keep their values.
  // The parsed list must not be longer than the unit's main channel array, as the index is not
  // checked here.
  for (size_t k = 0; k < in.main.size(); ++k) cx.state.CalDataMainChannel[s][k] = in.main[k];
  t.addText("Table Imported");
}

std::string CalUnitListText(SystemClass& system, int slot) {
  UnitClass& unit = system.UnitAt(slot);
  // A unit without a comment shows no empty brackets.
  const std::string comment = TrimString(unit.Comment());
  // For a unit "Rig" with the comment "lab" the text starts "Rig (lab)". Comms mode 0 then adds
  // the IP address, and any other mode adds the card and address, as in "Rig (lab) - Gpib Card 0,
  // Address 5".
  std::string text = TrimString(unit.Name()) + (comment.empty() ? std::string() : " (" + comment + ")");
  if (system.CommsMode() == 0)
    return text + " - IP Address " + hardware::DottedAddress(unit.IpAddress());
  return text + " - Gpib Card " + std::to_string(unit.CardNumber()) + ", Address " + std::to_string(unit.GpibAddress());
}
