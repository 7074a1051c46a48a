/*
 * Holds the experiment being edited, builds the hardware tree from it and takes it through
 * loading, checking and saving. Tree rows are named by text keys, which the drag, delete and
 * caption code reads back to find the unit and channel. The comment and the data file names live
 * in form fields beside the experiment record; Stamp copies them into it just before a write.
 * Loading compares the experiment with the system's hardware list first, then checks its files,
 * and only then fills the form. UnsavedChanges links the editing methods with saving and closing.
 */
#include "experimenteditor/ExpEditor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <functional>

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Format.h"
#include "shared/DialogPaths.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/PromptOptions.h"
#include "shared/StoredNames.h"

namespace expedit {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// Pads to two digits, 3 to "03", because the keys are read back by fixed character positions.
std::string Two(int n) {
  char b[12];  // room for any int with its sign
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

bool Blank(const std::string& s) { return TrimString(s).empty(); }

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Gives -1 when the key ends too early or either character is no digit. In "btu03mch01", position
// 3 gives 3 and position 8 gives 1. The casts are needed because isdigit is undefined for negative
// char values.
int TwoDigits(const std::string& key, size_t pos) {
  if (key.size() < pos + 2 || !std::isdigit(static_cast<unsigned char>(key[pos])) ||
      !std::isdigit(static_cast<unsigned char>(key[pos + 1])))
    return -1;
  return (key[pos] - '0') * 10 + (key[pos + 1] - '0');
}

// Cuts before the last separator of either kind, so "data/run.dat" gives "data"; a bare file name
// gives an empty folder.
std::string Folder(const std::string& defaultFileName) {
  const std::string t = TrimString(defaultFileName);
  const size_t p = t.find_last_of("/\\");
  return p == std::string::npos ? std::string() : t.substr(0, p);
}

// A unit entering an experiment from the list starts with its main
// channels switched off and the cell data at 1.
void ResetMainChannels(UnitClass& unit) {
  for (int c = 0; c < UnitClass::kMainChannels; ++c) {
    MainChannelClass& ch = unit.MainChannelAt(c);
    ch.SetConfigured(false);
    ch.SetScheduleFilename("");
    ch.SetVolume(1.0f);
    ch.SetWeight(1.0f);
    ch.SetCapacity(1.0f);
    ch.SetWeGrounded(true);
  }
}

// The tree's rows as they are gathered: units first, then what hangs on
// them; an item whose parent has no row is left out.
class TreeRows {
 public:
  // The root row goes in first, so it is always there and Take can tell an empty tree by a row
  // count of 1.
  TreeRows(platform::Ui& ui, ExperimentClass& exp, int16_t commsMode) : ui_(ui), exp_(exp), commsMode_(commsMode) { rows_.push_back({"pc", "", "Host PC", "pc"}); }

  // Units have to be gathered first, since the later steps ask shownUnit_ whether a parent row
  // exists. The rows are moved out at the end, so an object serves for one call.
  std::vector<TreeRow> Take() {
    AddUnits();
    AddAnalysers();
    AddChannelItems([&](int n) -> TemperatureControllerClass& { return exp_.TemperatureControllerAt(n); },
                    ExperimentClass::kTemperatureControllerSlots, "tmp",
                    "temperature controller is incorrectly assigned as 'system wide' (-1)");
    AddChannelItems([&](int n) -> PowerBoosterClass& { return exp_.PowerBoosterAt(n); },
                    ExperimentClass::kPowerBoosterSlots, "boo",
                    "Power Booster is incorrectly assigned as 'system wide' (-1)");
    SortSiblings();
    if (rows_.size() == 1) rows_[0].text = kNoHardwareText;
    return std::move(rows_);
  }

 private:
  // A channel key has 10 characters, "btu03mch01" for unit slot 3 and channel index 1. KeyUnit,
  // KeyChannel and CanDrop depend on this layout, so it can't be changed here alone.
  static std::string ChannelKey(int u, int c) { return "btu" + Two(u) + "mch" + Two(c); }
  // The range is tested before the array is read, because the number comes from an item's stored
  // assignment and may be -1 or beyond the last slot.
  bool UnitShown(int u) const { return u >= 0 && u < ExperimentClass::kUnitSlots && shownUnit_[u]; }
  bool ChannelShown(int u, int c) const { return UnitShown(u) && c >= 0 && c < UnitClass::kMainChannels; }

  void AddUnits() {
    for (int u = 0; u < ExperimentClass::kUnitSlots; ++u) {
      UnitClass& unit = exp_.UnitAt(u);
      // A blank name marks an empty slot, the same rule that Occupied applies further down.
      if (Blank(unit.Name())) continue;
      shownUnit_[u] = true;
      const std::string unitKey = "btu" + Two(u);
      rows_.push_back({unitKey, "pc", unit.FullName(commsMode_), "btu"});
      for (int c = 0; c < UnitClass::kMainChannels; ++c) {
        MainChannelClass& ch = unit.MainChannelAt(c);
        rows_.push_back({ChannelKey(u, c), unitKey, "Main Channel " + std::to_string(c + 1),
                         ch.Configured() ? "main" : "mainoff"});
        // Only a configured channel gets a schedule row, so a channel that is switched off may
        // still hold a file name that the tree does not show.
        if (ch.Configured())
          rows_.push_back({ChannelKey(u, c) + "sch", ChannelKey(u, c),
                           ShownProjectEntry(TrimString(ch.ScheduleFilename())), "sched"});
      }
      if (unit.OptionCard() >= 1) AddAuxiliaryChannels(u, unit);
    }
  }

  void AddAuxiliaryChannels(int u, UnitClass& unit) {
    const std::string unitKey = "btu" + Two(u);
    // Temperature channel t hangs under the main channel with the same index, whereas a voltage
    // channel names its main channel itself.
    for (int t = 0; t < UnitClass::kAuxTChannels; ++t)
      if (unit.AuxTChannelAt(t).Thermocouple() >= 1)
        rows_.push_back({unitKey + "opt" + Two(t), ChannelKey(u, t),
                         "Auxiliary Temperature Channel " + std::to_string(t + 1), "optiont"});
    for (int v = 0; v < UnitClass::kAuxVChannels; ++v) {
      // The stored number counts from 1 and the keys from 0: a value of 3 hangs the row under
      // "mch02". 0 or a number above the main channels leaves the channel out.
      const int with = unit.AuxVChannelAt(v).UsedWithMainChannel();
      if (with >= 1 && with <= UnitClass::kMainChannels)
        rows_.push_back({unitKey + "opv" + Two(v), ChannelKey(u, with - 1),
                         "Auxiliary Voltage Channel " + std::to_string(v + 1), "optionv"});
    }
  }

  // Analysers under the root, their unit or their channel.
  void AddAnalysers() {
    for (int n = 0; n < ExperimentClass::kFraSlots; ++n) {
      FraClass& fra = exp_.FraAt(n);
      if (Blank(fra.Name())) continue;
      const int u = fra.AssignedToUnit(), c = fra.AssignedToMainChannel();
      TreeRow row{"fra" + Two(n), "", fra.FullName(commsMode_), "fra"};
      // The unit number is looked at before the channel: -1 puts the analyser under the root
      // whatever its channel says, and 1000 gives it no row. With a real unit, channel -1 means
      // the unit's own row is the parent.
      if (u == -1) {
        row.parentKey = "pc";
      } else if (u == 1000) {
        continue;
      } else if (c == -1) {
        if (!UnitShown(u)) continue;
        row.parentKey = "btu" + Two(u);
      } else {
        if (!ChannelShown(u, c)) continue;
        row.parentKey = ChannelKey(u, c);
      }
      rows_.push_back(row);
    }
  }

  // Controllers and boosters hang on a channel; one assigned to the whole
  // system is an error of the file.
  template <class At>
  void AddChannelItems(At at, int slots, const char* prefix, const char* message) {
    // The accessor `at` returns a reference to the slot's item, which lets one loop serve both
    // kinds. The prefix is used for the row's key and again as its last field, and SortSiblings
    // tells the kinds apart by it.
    for (int n = 0; n < slots; ++n) {
      auto& item = at(n);
      if (Blank(item.Name())) continue;
      const int u = item.AssignedToUnit(), c = item.AssignedToMainChannel();
      // The message comes once for each such item, and the item is then left out of the tree while
      // the others are still gathered.
      if (u == -1 || c == -1) {
        ui_.MsgBox(message, MsgButtons::OK, MsgIcon::Critical);
        continue;
      }
      if (u == 1000 || !ChannelShown(u, c)) continue;
      rows_.push_back({prefix + Two(n), ChannelKey(u, c), item.FullName(), prefix});
    }
  }

  // Siblings in the order the tree shows them: under a main channel the
  // schedule, temperature, voltage channels, then analysers, controllers,
  // boosters; the stable sort by kind keeps each kind in slot order. Only
  // siblings need an order: a parent's rank is lower than its children's.
  void SortSiblings() {
    // The order of the tests matters, since a schedule key such as "btu00mch01sch" contains "mch"
    // as well: it has to be caught as 3 before the channel test would make it 2. A key of 5
    // characters, "btu00", can only be the unit itself.
    auto rank = [](const TreeRow& r) {
      const std::string& k = r.key;
      if (k == "pc") return 0;
      if (k.rfind("btu", 0) == 0) {
        if (k.size() == 5) return 1;
        if (Contains(k, "sch")) return 3;
        if (Contains(k, "mch")) return 2;
        if (Contains(k, "opt")) return 4;
        return 5;
      }
      if (k.rfind("fra", 0) == 0) return 6;
      if (k.rfind("tmp", 0) == 0) return 7;
      return 8;
    };
    std::stable_sort(rows_.begin(), rows_.end(), [&](const TreeRow& a, const TreeRow& b) { return rank(a) < rank(b); });
  }

  platform::Ui& ui_;
  ExperimentClass& exp_;
  int16_t commsMode_;
  std::vector<TreeRow> rows_;
  // Set by AddUnits for the slots that got a row; it keeps other items from naming a parent that
  // isn't in the tree.
  bool shownUnit_[ExperimentClass::kUnitSlots] = {};
};

}  // namespace

// ---- Tree ----------------------------------------------------------------------------

std::vector<TreeRow> BuildTreeRows(platform::Ui& ui, ExperimentClass& exp, int16_t commsMode) {
  return TreeRows(ui, exp, commsMode).Take();
}

// The parts are tested by what a key contains, so the longer keys have to be excluded by hand:
// "btu00mch01sch" contains "btu" and "mch" but is a schedule. Auxiliary channels, controllers,
// boosters and the root fall through to "Edit".
std::string EditCaption(const std::string& key) {
  if (Contains(key, "btu") && !Contains(key, "mch") && !Contains(key, "opv") && !Contains(key, "opt"))
    return "Edit Unit";
  if (Contains(key, "mch") && !Contains(key, "sch")) return "Select Schedule";
  if (Contains(key, "sch")) return "Edit Schedule";
  if (Contains(key, "fra")) return "Edit FRA";
  return "Edit";
}

// Gives the unit slot for the unit's own key and for the rows keyed below it, and -1 for keys of
// other kinds.
int KeyUnit(const std::string& key) { return key.rfind("btu", 0) == 0 ? TwoDigits(key, 3) : -1; }
// Reads two digits at position 8 without looking at the letters before them, so "btu03opt02" gives
// 2 as well. Callers have to test the kind of row themselves, as DeleteKey and CanDrop do.
int KeyChannel(const std::string& key) { return key.rfind("btu", 0) == 0 ? TwoDigits(key, 8) : -1; }

std::string FraFileFor(const std::string& dataFile) { return RunFraFile(dataFile); }

bool HasFraExtension(const std::string& fileName) {
  const std::string name = TrimString(fileName);
  const size_t sep = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a folder name: "set.fra/run" has no extension.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
  std::string ext = name.substr(dot + 1);
  // Lower-casing makes "run.FRA" count as well; the unsigned char parameter keeps negative char
  // values away from tolower.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return ext == "fra";
}

// Handed out by reference so that a caller can install its function. It is empty until then, and
// calling an empty std::function throws, so it has to be tested before use.
std::function<void()>& EditorClosedHook() {
  static std::function<void()> hook;
  return hook;
}

// ---- Editor --------------------------------------------------------------------------

ExpEditor::ExpEditor(ExpEditorContext context)
    : context_(context), experiment_(std::make_unique<ExperimentClass>(context.project)) {}

void ExpEditor::SetDefaults() {
  ExperimentClass& e = *experiment_;
  e.SetSafetyVoltageUpperLimit(10);
  e.SetSafetyVoltageLowerLimit(0);
  e.SetSafetyCurrentUpperLimit(4);
  e.SetSafetyCurrentLowerLimit(0);
  e.SetSafetyTemperatureUpperLimit(373.15f);
  e.SetSafetyTemperatureLowerLimit(273.15f);
  e.SetUsingTemperatureControl(0);
  e.SetUseRampRate(0);
  // Divided as floats, giving about 0.167; whole numbers would give 0.
  e.SetRampRate(10.0f / 60.0f);
  e.SetUseReturnTemperature(0);
  e.SetReturnTemperature(298.15f);
}

// Takes the system's hardware over slot by slot without asking, replacing what the experiment's
// unit slots held. Empty slots are copied too, so slot numbers agree with the system's list.
void ExpEditor::AddAllSystemHardware() {
  platform::BusyCursor busy;
  SystemClass& sys = context_.system;
  ExperimentClass& e = *experiment_;
  for (int u = 0; u < ExperimentClass::kUnitSlots; ++u) {
    UnitClass& unit = e.UnitAt(u);
    unit.Copy(sys.UnitAt(u));
    // Has to follow the copy, which could otherwise leave the system's channel settings in the new
    // experiment.
    ResetMainChannels(unit);
  }
  e.SetUnitCount(sys.UnitCount());
  e.CopyAncillariesOfTheSystem(sys);
}

// Returns false only when the experiment can't be read; lost folders and schedules are told to the
// user, cleared and still count as loaded. The caption is reset before loading, so a failed load
// doesn't leave the previous file's name in it.
bool ExpEditor::AutoLoadFile(const std::string& sFilename) {
  Caption = "Experiment Editor";
  ExperimentClass& e = *experiment_;
  if (!e.Load(context_.ui, sFilename)) return false;
  // Comes before the file checks because it may add or remove units, and the schedule check below
  // goes through the units that remain.
  UpdateHardware();

  // Returns true when the user was told that the path is invalid, and the caller then clears it.
  // Only the folder has to exist, not the file itself. A blank name passes, while a path without
  // any separator counts as invalid.
  auto checkFolder = [&](const std::string& stored, const char* what, const char* choose) {
    if (Blank(stored)) return false;
    const std::string path = CreateAbsolutePath(TrimString(stored));
    const size_t sep = path.find_last_of("/\\");
    if (sep != std::string::npos && DirExists(path.substr(0, sep))) return false;
    context_.ui.MsgBox(std::string(what) + "\r\n\r\n" + path + "\r\n\r\n" + choose, MsgButtons::OK,
                          MsgIcon::Critical);
    return true;
  };
  if (checkFolder(e.DataFile(), "The data file path referenced by this experiment is no longer valid",
                  "Please choose a new data filename")) {
    e.SetDataFile("");
    UnsavedChanges = true;
  }
  if (checkFolder(e.FraFile(), "The impedance data file path referenced by this experiment is no longer valid",
                  "Please choose a new impedance data filename")) {
    e.SetFraFile("");
    UnsavedChanges = true;
  }

  // Collects the lost schedules of all units, so that the user gets one message with a line for
  // each channel instead of a row of messages.
  std::string missing;
  for (int u = 0; u < ExperimentClass::kUnitSlots; ++u) {
    UnitClass& unit = e.UnitAt(u);
    if (Blank(unit.Name())) continue;
    for (int c = 0; c < UnitClass::kMainChannels; ++c) {
      MainChannelClass& ch = unit.MainChannelAt(c);
      if (!ch.Configured() || FileExists(CreateAbsolutePath(TrimString(ch.ScheduleFilename())))) continue;
      missing += unit.FullName(context_.system.CommsMode()) + " - Main Channel " + std::to_string(c + 1) + " : " +
                 ShownProjectEntry(TrimString(ch.ScheduleFilename())) + "      \r\n";
      // The channel is switched off together with its name, so no configured channel is left
      // pointing at the lost file.
      ch.SetConfigured(false);
      ch.SetScheduleFilename("");
    }
  }
  if (!missing.empty()) {
    UnsavedChanges = true;
    context_.ui.MsgBox("The following schedule files could not be found...\r\n\r\n" + missing +
                              "\r\nPlease specify new schedule filename(s)",
                          MsgButtons::OK, MsgIcon::Exclamation);
  }

  const std::string location = TrimString(e.LastSaveLocation());
  if (!location.empty()) Caption = "Experiment Editor - '" + TrimPath(location) + "'";
  SetComment(TrimString(e.Comment()));
  // Read only now, so that a path cleared above reaches the form as an empty field, which
  // ValidEntries refuses until a new file is chosen.
  dataFile_ = TrimString(e.DataFile());
  fraFile_ = TrimString(e.FraFile());
  return true;
}

void ExpEditor::SetComment(const std::string& text) {
  // Setting the text that is already there must not mark the experiment as changed.
  if (text == comment_) return;
  comment_ = text.substr(0, 400);
  UnsavedChanges = true;
}

void ExpEditor::ChooseDataFile() {
  UnsavedChanges = true;
  const ProjectClass& project = context_.project;
  const std::string folder = Folder(project.DataDefaultFileName());
  platform::FileDialogOptions opt;
  opt.title = "Choose a data file for this experiment...";
  opt.filter = "Data Files (*.dat)|*.dat";
  opt.fileMustExist = false;
  opt.overwritePrompt = context_.prompts.WarnDataFileOverwrite;
  // Proposes the file already chosen, otherwise a name numbered after the project's experiments:
  // with 4 of them, "Exp5.dat" in the folder of the default data file.
  const std::string proposed = !Blank(dataFile_)
                                   ? CreateAbsolutePath(TrimString(dataFile_))
                                   : JoinPath(folder, "Exp" + std::to_string(project.ExperimentCount() + 1) + ".dat");
  opt.initialDir = DialogStartFolder(proposed, context_.dataFolder);
  opt.fileName = DialogFileName(proposed);
  const std::string chosen = context_.ui.SaveFileDialog(opt);
  if (chosen.empty()) return;
  SetChosenDataFile(chosen);
}

// Refuses a name before anything is stored, so on false the earlier data file stays. On success
// three places agree: the form and the experiment hold the relative path, and the project keeps
// the full one, whose folder the next proposals start from.
bool ExpEditor::SetChosenDataFile(const std::string& chosen) {
  UnsavedChanges = true;
  if (HasFraExtension(chosen)) {
    context_.ui.MsgBox("The filename must not use an 'FRA' extension!", MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  // The experiment stores the file the run records into, the chosen
  // name's .dat (and the .fra name made from it).
  const std::string dat = RunDatFile(chosen);
  if (!context_.project.CanStoreFileName(dat, kNameNotChosen)) return false;
  dataFile_ = CreateRelativePath(dat);
  experiment_->SetDataFile(dataFile_);
  context_.project.SetDataDefaultFileName(dat);
  return true;
}

// Goes through all the checks instead of stopping at the first, so a bad comment and an absent
// data file are both told in one attempt. It reads the form fields, not the record, which is why
// SaveAs puts its proposed names there first.
bool ExpEditor::ValidEntries() {
  bool ok = true;
  if (comment_.find_first_of("[]") != std::string::npos) {
    ok = false;
    invalid.comment = true;
    context_.ui.Beep();
    context_.ui.MsgBox("The comment field must not include the square bracket characters '[' and ']'",
                          MsgButtons::OK, MsgIcon::Information);
  }
  if (dataFile_.empty()) {
    ok = false;
    invalid.dataFile = true;
    context_.ui.Beep();
    context_.ui.MsgBox("You must choose a data filename", MsgButtons::OK, MsgIcon::Information);
  }
  const ExperimentClass& e = *experiment_;
  // Shown only when all six limits are off; a single enabled one silences it. It is a warning and
  // leaves the result as it was.
  if (!e.SafetyVoltageUpperEnabled() && !e.SafetyVoltageLowerEnabled() && !e.SafetyCurrentUpperEnabled() &&
      !e.SafetyCurrentLowerEnabled() && !e.SafetyTemperatureUpperEnabled() && !e.SafetyTemperatureLowerEnabled())
    context_.ui.MsgBox(
        "You have not set any safety limits for this experiment!\r\n\r\nThis could be dangerous. It is strongly "
        "recommended to enable the safety limits.",
        MsgButtons::OK, MsgIcon::Exclamation);
  return ok;
}

// Must run directly before Save, since edits to the comment and to the impedance file name reach
// the record only here. fraFile_ has to be up to date by then.
void ExpEditor::Stamp() {
  ExperimentClass& e = *experiment_;
  e.SetFileId("Galvora_Experiment");
  e.SetVersion("11");
  e.SetExtraBytes("");
  e.SetLastModDate(OleNow(context_.clock()));
  e.SetComment(comment_);
  e.SetDataFile(dataFile_);
  e.SetFraFile(fraFile_);
}

void ExpEditor::SaveExp() {
  const std::string location = TrimString(experiment_->LastSaveLocation());
  if (location.empty()) {
    SaveAs();
    return;
  }
  if (!ValidEntries()) return;
  // Made from the data file at each save, so the two names can't drift apart; ValidEntries has
  // already ensured that there is a data file.
  fraFile_ = FraFileFor(dataFile_);
  Stamp();
  // A failed write leaves the flag raised, which QueryClose relies on.
  if (experiment_->Save(context_.ui, location)) UnsavedChanges = false;
}

// Works in three steps: a chosen data file is kept, otherwise the names come from the comment,
// otherwise from a free number. Nothing is changed here; SaveAs decides what to do with the
// result.
SaveProposal ExpEditor::ProposeNames() const {
  const ProjectClass& project = context_.project;
  const std::string expFolder = Folder(project.ExperimentDefaultFileName());
  const std::string dataFolder = Folder(project.DataDefaultFileName());
  // Only the first 16 characters count: "CapacityCheckCell07" gives "CapacityCheckCel". The stem
  // is empty when there is no comment or no usable character in it.
  const std::string stem = RemoveInvalidFilenameChars(comment_.substr(0, 16));
  SaveProposal p;
  if (!dataFile_.empty()) {
    // A data file the user chose stays; only the experiment file is proposed.
    p.dataFile = dataFile_;
    p.fraFile = FraFileFor(dataFile_);
    // This name isn't tested for an existing file; the dialog in SaveAs asks before overwriting.
    p.expFile = JoinPath(expFolder, (stem.empty() ? std::string("Exp1") : stem) + ".exp");
    return p;
  }
  if (!stem.empty()) {
    p.expFile = JoinPath(expFolder, stem + ".exp");
    p.dataFile = JoinPath(dataFolder, stem + ".dat");
    p.fraFile = JoinPath(dataFolder, stem + ".fra");
    return p;
  }
  // Takes the first number for which neither file exists: with "Exp1.dat" and "Exp2.exp" on disk,
  // the names become Exp3. The loop ends only by finding one.
  for (int n = 1;; ++n) {
    const std::string base = "Exp" + std::to_string(n);
    const std::string data = JoinPath(dataFolder, base + ".dat");
    const std::string exp = JoinPath(expFolder, base + ".exp");
    if (FileExists(CreateAbsolutePath(data)) || FileExists(CreateAbsolutePath(exp))) continue;
    p.expFile = exp;
    p.dataFile = data;
    p.fraFile = JoinPath(dataFolder, base + ".fra");
    return p;
  }
}

void ExpEditor::SaveAs() {
  const SaveProposal proposal = ProposeNames();
  // Validate with the proposed names; the form keeps its own until written.
  const std::string oldData = dataFile_, oldFra = fraFile_;
  dataFile_ = proposal.dataFile;
  fraFile_ = proposal.fraFile;
  // ValidEntries reads the members, so the proposed names stand in them for this call and are
  // taken out again before any return.
  const bool valid = ValidEntries();
  const std::string newData = dataFile_, newFra = fraFile_;
  dataFile_ = oldData;
  fraFile_ = oldFra;
  if (!valid) return;

  const std::string location = TrimString(experiment_->LastSaveLocation());
  platform::FileDialogOptions opt;
  opt.title = "Choose a file to save the Experiment to...";
  opt.filter = "Experiment Setup (*.exp)|*.exp";
  opt.overwritePrompt = true;
  opt.fileMustExist = false;
  // An experiment saved before starts at its own file, so the proposed name serves only for the
  // first save.
  const std::string start = location.empty() ? proposal.expFile : location;
  opt.initialDir = DialogStartFolder(start, context_.dataFolder);
  opt.fileName = DialogFileName(start);
  const std::string chosen = context_.ui.SaveFileDialog(opt);
  if (chosen.empty()) return;
  // The project files the experiment by this name.
  if (!context_.project.CanStoreFileName(chosen, kNameNotSaved)) return;

  // Stamp with the proposed names; on a failed write the form keeps its
  // fields, the flag, caption and location, and the project is untouched.
  dataFile_ = newData;
  fraFile_ = newFra;
  Stamp();
  if (!experiment_->Save(context_.ui, chosen)) {
    dataFile_ = oldData;
    fraFile_ = oldFra;
    return;
  }
  std::string filed = chosen;
  // The project is touched only after the write has succeeded, so it never lists an experiment
  // that this save failed to write.
  context_.project.AddFile(filed, "", false, false, "");
  if (context_.windows.IsLoaded(ProjectWindow::Project)) context_.windows.RefreshProject();
  // From here on SaveExp writes straight to this file without a dialog.
  experiment_->SetLastSaveLocation(chosen);
  Caption = "Experiment Editor - '" + TrimPath(chosen) + "'";
  UnsavedChanges = false;
}

bool ExpEditor::QueryClose() {
  // With the warning switched off, the editor closes without a question even when there are
  // changes.
  if (!UnsavedChanges || !context_.prompts.WarnUnsavedFile) return true;
  switch (context_.ui.MsgBox("Do you wish to save this experiment?", MsgButtons::YesNoCancel,
                                MsgIcon::Question)) {
    case MsgResult::Yes:
      SaveExp();
      // SaveExp returns nothing, so the flag tells how it went: after failed checks, a cancelled
      // dialog or a failed write it is still raised, and the editor stays open.
      return !UnsavedChanges;
    case MsgResult::No:
      return true;
    default:
      return false;
  }
}

namespace {

template <class Item>
std::string InstrumentAddressText(const Item& item, int16_t commsMode) {
  // Mode 1 shows the GPIB address and card, and other values the IP address. Units and analysers
  // share this text because both have these members.
  if (commsMode == 1)
    return " - GPIB address " + std::to_string(item.GpibAddress()) + ", Gpib Card " + std::to_string(item.CardNumber());
  return " - IP Address " + hardware::DottedAddress(item.IpAddress());
}

// Describe picks one of these overloads by the item's type. They have to stand before it: the item
// types are declared outside this namespace, so an overload added further down would not be found.
std::string AddressText(const UnitClass& u, int16_t commsMode) { return InstrumentAddressText(u, commsMode); }
std::string AddressText(const FraClass& f, int16_t commsMode) { return InstrumentAddressText(f, commsMode); }
std::string AddressText(const TemperatureControllerClass& t, int16_t) {
  return " - Address " + std::to_string(t.Address());
}
std::string AddressText(const PowerBoosterClass&, int16_t) { return ""; }

// The name, the comment in parentheses when there is one, the address and
// the id: an item without a comment shows no empty "()".
template <class Item>
std::string Describe(const Item& item, int16_t commsMode) {
  const std::string comment = TrimString(item.Comment());
  return TrimString(item.Name()) + (comment.empty() ? "" : " (" + comment + ")") + AddressText(item, commsMode) +
         " (ID: " + TrimString(item.UniqueId()) + ")";
}

bool Occupied(const hardware::ItemRecord& item) { return !Blank(item.Name()); }

// One kind of equipment walked slot by slot against the hardware list.
// Items pair by unique id: an item the experiment holds in any slot is
// never offered again, and only an item the list lacks is offered for
// removal.
template <class Item>
bool WalkKind(platform::Ui& ui, SystemClass& sys, int slots, Item& (ExperimentClass::*expAt)(int), Item& (SystemClass::*sysAt)(int),
              ExperimentClass& e,
              int16_t (ExperimentClass::*count)() const, void (ExperimentClass::*setCount)(int16_t),
              const std::function<void(Item&)>& afterAdd) {
  // Looks through all slots of one side, so an item that merely sits in another slot still counts
  // as held. The id passed in must already be trimmed. It serves both directions, with the
  // accessor and its owner given together.
  auto heldBy = [&](auto at, auto& owner, const std::string& id) {
    for (int k = 0; k < slots; ++k) {
      auto& other = (owner.*at)(k);
      if (Occupied(other) && TrimString(other.UniqueId()) == id) return true;
    }
    return false;
  };
  bool changed = false;
  for (int i = 0; i < slots; ++i) {
    Item& mine = (e.*expAt)(i);
    Item& theirs = (sys.*sysAt)(i);
    // An item is added only in the slot number it has in the system's list, and only when that
    // slot is free in the experiment. Example: the system has id 77 in slot 2 and the experiment
    // has it in slot 0; slot 2 is then skipped, and slot 0 is not offered for removal either.
    if (Occupied(theirs) && !Occupied(mine) && !heldBy(expAt, e, TrimString(theirs.UniqueId()))) {
      if (ui.MsgBox("The following equipment is not present in your experiment, but is in the system "
                                "hardware list...\r\n\r\n" +
                                    Describe(theirs, sys.CommsMode()) + "\r\n\r\nWould you like to add it to your experiment?",
                                MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        continue;
      Item& target = (e.*expAt)(i);
      target.Copy((sys.*sysAt)(i));
      // Empty for kinds that need no preparation; for units it switches the copied main channels
      // off.
      if (afterAdd) afterAdd(target);
      (e.*setCount)(static_cast<int16_t>((e.*count)() + 1));
      changed = true;
    } else if (Occupied(mine) && !heldBy(sysAt, sys, TrimString(mine.UniqueId()))) {
      if (ui.MsgBox("The following equipment is present in your experiment, but is not in the system "
                                "hardware list...\r\n\r\n" +
                                    Describe(mine, sys.CommsMode()) + "\r\n\r\nWould you like to remove it from your experiment?",
                                MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        continue;
      Item& target = (e.*expAt)(i);
      // Clearing the name is what frees the slot; the item's other fields stay until something is
      // copied over them.
      target.SetName("");
      target.SetUniqueId("0");
      (e.*setCount)(static_cast<int16_t>((e.*count)() - 1));
      changed = true;
    }
  }
  return changed;
}


}  // namespace

void ExpEditor::UpdateHardware() {
  platform::BusyCursor busy;
  ExperimentClass& e = *experiment_;
  SystemClass& sys = context_.system;
  bool changed = WalkKind<UnitClass>(context_.ui, sys, ExperimentClass::kUnitSlots, &ExperimentClass::UnitAt, &SystemClass::UnitAt,
                                     e, &ExperimentClass::UnitCount, &ExperimentClass::SetUnitCount,
                                     ResetMainChannels);
  // Joined with |= and not with ||, which would skip the walk, and its questions, for the
  // remaining kinds as soon as one had changed.
  changed |= WalkKind<FraClass>(context_.ui, sys, ExperimentClass::kFraSlots, &ExperimentClass::FraAt, &SystemClass::FraAt, e,
                                &ExperimentClass::FraCount, &ExperimentClass::SetFraCount, {});
  changed |= WalkKind<TemperatureControllerClass>(
      context_.ui, sys, ExperimentClass::kTemperatureControllerSlots, &ExperimentClass::TemperatureControllerAt,
      &SystemClass::TemperatureControllerAt, e, &ExperimentClass::TemperatureControllerCount,
      &ExperimentClass::SetTemperatureControllerCount, {});
  changed |= WalkKind<PowerBoosterClass>(context_.ui, sys, ExperimentClass::kPowerBoosterSlots, &ExperimentClass::PowerBoosterAt,
                                         &SystemClass::PowerBoosterAt, e, &ExperimentClass::PowerBoosterCount,
                                         &ExperimentClass::SetPowerBoosterCount, {});
  // Runs after the walks, so the comparison sees the equipment the user has just added or removed.
  if (e.CheckForSystemHardwareChanges(sys, context_.ui)) changed = true;
  if (changed) UnsavedChanges = true;
}

bool ExpEditor::DeleteKey(const std::string& key) {
  UnsavedChanges = true;
  if (key == "pc" || !Contains(key, "sch")) return false;
  const int u = KeyUnit(key), c = KeyChannel(key);
  // KeyUnit and KeyChannel give -1 for a key they can't read, so both ends of the range are tested
  // before the slots are accessed.
  if (u < 0 || u >= ExperimentClass::kUnitSlots || c < 0 || c >= UnitClass::kMainChannels) return false;
  // Switching the channel off is enough to drop its schedule row; the file name stays in the
  // channel.
  experiment_->UnitAt(u).MainChannelAt(c).SetConfigured(false);
  return true;
}

// The references are used unchecked, so they must be valid slots, such as those CopyChoices
// returns.
void ExpEditor::CopyChannel(ChannelRef source, const std::vector<ChannelRef>& targets) {
  ExperimentClass& e = *experiment_;
  // A separate copy of the settings keeps the source steady while the targets are written, even
  // when the source is among them.
  MainChannelClass settings;
  settings.Copy(e.UnitAt(source.unit).MainChannelAt(source.channel));
  for (const ChannelRef& t : targets) e.UnitAt(t.unit).MainChannelAt(t.channel).Copy(settings);
  UnsavedChanges = true;
}

// Lists every main channel of each named unit, used or not. The reference counts from 0 and the
// text from 1: channel index 0 reads "Main Channel : 1".
std::vector<std::pair<ExpEditor::ChannelRef, std::string>> ExpEditor::CopyChoices() {
  std::vector<std::pair<ChannelRef, std::string>> out;
  for (int u = 0; u < ExperimentClass::kUnitSlots; ++u) {
    UnitClass& unit = experiment_->UnitAt(u);
    if (Blank(unit.Name())) continue;
    for (int c = 0; c < UnitClass::kMainChannels; ++c)
      out.push_back({{u, c},
                     TrimString(unit.Name()) + " - Card " + std::to_string(unit.CardNumber()) + ", Address " +
                         std::to_string(unit.GpibAddress()) + "   Main Channel : " + std::to_string(c + 1)});
  }
  return out;
}

bool ExpEditor::CanDrop(const std::string& sourceKey, const std::string& targetKey) {
  const int su = KeyUnit(sourceKey), sc = KeyChannel(sourceKey);
  const int tu = KeyUnit(targetKey), tc = KeyChannel(targetKey);
  if (!Contains(sourceKey, "sch") || su < 0 || sc < 0 || su >= ExperimentClass::kUnitSlots ||
      sc >= UnitClass::kMainChannels)
    return false;
  // The length tells a channel row from its schedule row: "btu00mch01" has 10 characters,
  // "btu00mch01sch" has 13. An auxiliary key also has 10, so "mch" is required too.
  if (targetKey.size() != 10 || !Contains(targetKey, "mch") || tu < 0 || tc < 0 ||
      tu >= ExperimentClass::kUnitSlots || tc >= UnitClass::kMainChannels)
    return false;
  // A channel in use is never overwritten by a drop. This also refuses dropping a schedule on its
  // own channel, which is configured as long as the row is shown.
  return !experiment_->UnitAt(tu).MainChannelAt(tc).Configured();
}

bool ExpEditor::Drop(const std::string& sourceKey, const std::string& targetKey) {
  if (!CanDrop(sourceKey, targetKey)) return false;
  MainChannelClass& source = experiment_->UnitAt(KeyUnit(sourceKey)).MainChannelAt(KeyChannel(sourceKey));
  const std::string schedule = TrimString(source.ScheduleFilename());
  // Without DragCopy this is a move, and the source is switched off.
  if (!DragCopy) source.SetConfigured(false);
  MainChannelClass& target = experiment_->UnitAt(KeyUnit(targetKey)).MainChannelAt(KeyChannel(targetKey));
  // Only the schedule and the configured state go across; the target keeps its own cell values and
  // repeat settings, unlike with CopyChannel.
  target.SetConfigured(true);
  target.SetScheduleFilename(schedule);
  UnsavedChanges = true;
  return true;
}

}  // namespace expedit
