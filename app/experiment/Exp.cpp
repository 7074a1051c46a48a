/*
 * Moves an experiment between memory and its file, copies one experiment into another, and brings
 * its hardware copies into line with the system hardware list. Loads go through LoadFrom to
 * ReadRecord and saves through SaveAs to WriteRecord; ReportedFileOperation wraps both and turns a
 * thrown error into a message box and a false result. The record is read purely by position, so
 * ReadRecord and WriteRecord must handle the same fields in the same order. Hardware slots may be
 * empty until something needs them, so code that walks a whole kind fills the empty ones first.
 * Copying and comparing select items through cursors held in the objects themselves, so both can
 * move a cursor another caller relies on.
 */
#include "experiment/Exp.h"

#include <optional>
#include <stdexcept>

#include "experiment/Project.h"
#include "experiment/ProjectFiles.h"
#include "hardware/System.h"
#include "platform/AtomicSave.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/PathForms.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

constexpr const char* kCrLf = "\r\n";

// A hardware record that answered False; carries its reason.
class ItemRecordFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A slot counts as in use when its name still has text after trimming, so a name of blanks alone
// marks an unused slot.
bool InUse(const std::string& name) { return !TrimString(name).empty(); }

// Gives every empty slot of a kind a default item. The items are made
// together in one allocation, the item of slot i at place i (a handle on
// any of them keeps the others' storage too); a slot that holds an item
// keeps that very object, so whoever holds it still sees every change.
template <class T, size_t N>
void FillEmptySlots(std::array<std::shared_ptr<T>, N>& slots) {
  // The full case is found first because the block below always holds N items: one empty slot
  // among 96 still builds 96, and the 95 spare ones stay in memory as long as that slot's item is
  // held.
  bool anyEmpty = false;
  for (const auto& p : slots)
    if (!p) anyEmpty = true;
  if (!anyEmpty) return;
  // Each item is made by its own constructor, which sets every member: the
  // block is not zeroed first (a value-initialised array would be, for
  // hundreds of kilobytes that the constructors then set again).
  const auto items = std::make_shared_for_overwrite<std::array<T, N>>();
  // This form of shared_ptr points at element i but shares ownership of the whole array, so no
  // element is ever freed on its own.
  for (size_t i = 0; i < N; ++i)
    if (!slots[i]) slots[i] = std::shared_ptr<T>(items, &(*items)[i]);
}

// Reads one kind's count (replaced by the number of items in use) and slots.
template <class T, size_t N>
void ReadSlots(std::array<std::shared_ptr<T>, N>& slots, int16_t& count, binio::BinFile& file) {
  // The stored count is discarded but must still be read, or everything after it would be taken
  // from two bytes too early. A file that says 5 while three slots have names gives a count of 3.
  file.ReadI16();
  count = 0;
  FillEmptySlots(slots);
  // The file holds a record for all N slots, blank ones included, so the loop does not depend on
  // the count.
  for (auto& p : slots) {
    // An item reports failure by its return value. Throwing here abandons the rest of the record
    // and carries the reason up to ReportedFileOperation.
    if (!p->Load(file)) throw ItemRecordFailed(hardware::RecordError());
    if (!p->NameIsBlank()) ++count;
  }
}

// Writes one kind's count as held and every slot, in use or not.
template <class T, size_t N>
void WriteSlots(std::array<std::shared_ptr<T>, N>& slots, int16_t count, binio::BinFile& file) {
  // The count goes out as the caller holds it, without being checked against the slots; ReadSlots
  // recounts when the file is loaded.
  file.WriteI16(count);
  FillEmptySlots(slots);
  for (auto& p : slots) {
    if (!p->Save(file)) throw ItemRecordFailed(hardware::RecordError());
  }
}

// One compared property of the hardware-change check: copied from the
// system item when it differs, with its trace line. (The accessors may be
// members of a base record class.)
template <class Item, class Owner, class V, class Arg>
void Sync(Item& exp, Item& sys, V (Owner::*get)() const, void (Owner::*set)(Arg), const char* trace,
          bool& changed) {
  // Values flow only from the system item to the experiment's. The flag is set on a difference and
  // left alone otherwise, so one flag can gather the result of many calls across all four kinds.
  if ((exp.*get)() == (sys.*get)()) return;
  (exp.*set)((sys.*get)());
  DbgBox(trace);
  changed = true;
}

// Name and comment, compared and copied first for every kind.
template <class Item>
void SyncNameAndComment(Item& e, Item& s, bool& changed) {
  Sync(e, s, &Item::Name, &Item::SetName, "Equipment name different", changed);
  Sync(e, s, &Item::Comment, &Item::SetComment, "Equipment comment different", changed);
}
// The unit and main channel an analyser, controller or booster serves.
template <class Item>
void SyncAssignments(Item& e, Item& s, bool& changed) {
  Sync(e, s, &Item::AssignedToUnit, &Item::SetAssignedToUnit, "Unit assignment different", changed);
  Sync(e, s, &Item::AssignedToMainChannel, &Item::SetAssignedToMainChannel, "Channel assignment different",
       changed);
}

// The wording for one kind of hardware. The match texts go around the two zero-based slot numbers,
// as in "Comparing experiment FRA 3 and system FRA 7"; the box texts open the message and label
// the id that was not found.
struct KindTexts {
  const char* matchFirst;
  const char* matchSecond;
  const char* boxFirst;
  const char* boxLabel;
};

// Scans one kind: every experiment item in use against every system slot
// with the same unique id; an item no system slot matches gets the box.
// Each system slot is reached through the list's own cursor, as its
// other users do.
template <class T, size_t N, class Compare>
void CheckKind(platform::Ui& ui, std::array<std::shared_ptr<T>, N>& slots, SystemClass& sys,
               void (SystemClass::*setCursor)(int16_t), T& (SystemClass::*item)(), const KindTexts& texts,
               Compare compare) {
  // The loop below dereferences each slot directly, so none may be empty.
  FillEmptySlots(slots);
  for (size_t i = 0; i < N; ++i) {
    T& exp = *slots[i];
    // Unused slots are passed over silently; without this test each of them would bring up a
    // message box.
    if (!InUse(exp.Name())) continue;
    const std::string id = exp.UniqueId();
    // An item without an id cannot be told apart from an emptied slot of
    // the list: it matches nothing rather than taking empty values.
    bool found = false;
    if (!TrimString(id).empty()) {
      // The scan goes on after a match, so if two system slots share the id, both are applied and
      // the later one's values remain. N is the experiment's slot count and bounds the list's
      // slots too, so the two must agree for each kind. The list's cursor is left on the last
      // slot, which is why the caller saves its selection.
      for (size_t j = 0; j < N; ++j) {
        (sys.*setCursor)(static_cast<int16_t>(j));
        T& other = (sys.*item)();
        if (other.UniqueId() != id) continue;
        DbgBox(std::string(texts.matchFirst) + std::to_string(i) + texts.matchSecond + std::to_string(j));
        compare(exp, other);
        found = true;
      }
    }
    // A match counts even when no property differed. The box appears once for each unmatched item
    // in use, and the scan then continues with the next slot.
    if (!found)
      ui.MsgBox(std::string(texts.boxFirst) + kCrLf + kCrLf + texts.boxLabel + id + kCrLf + kCrLf +
                    "This experiment can still be run, but changes to address etc will not be "
                    "automatically updated from the system hardware list.",
                MsgButtons::OK, MsgIcon::Information);
  }
}

}  // namespace

// ---- File ----------------------------------------------------------------------

void ExperimentClass::ReadRecord(binio::BinFile& f, const std::string& sFilename) {
  // Values go straight into the members as they are read, so a load that fails part-way leaves the
  // fields before that point already replaced.
  ReadHeader(f, sFilename);
  Comment_.Read(f);
  DataFile_.Read(f);
  // The conversion happens on reading only; WriteRecord stores the name as held. A full path in an
  // older record therefore takes its relative form once it is loaded and saved again.
  hardware::MakeProjectRelative(DataFile_);
  FraFile_.Read(f);
  hardware::MakeProjectRelative(FraFile_);
  ReadSlots(units_, UnitCount_, f);
  ReadSlots(fras_, FraCount_, f);
  ReadSlots(tempCtrls_, TemperatureControllerCount_, f);
  ReadSlots(boosters_, PowerBoosterCount_, f);
  // Each limit is an enable flag followed by its value. The value is stored whether or not the
  // flag is set, so a disabled limit keeps its number.
  SafetyVoltageUpperEnabled_ = f.ReadI16();
  SafetyVoltageUpperLimit_ = f.ReadF32();
  SafetyVoltageLowerEnabled_ = f.ReadI16();
  SafetyVoltageLowerLimit_ = f.ReadF32();
  SafetyCurrentUpperEnabled_ = f.ReadI16();
  SafetyCurrentUpperLimit_ = f.ReadF32();
  SafetyCurrentLowerEnabled_ = f.ReadI16();
  SafetyCurrentLowerLimit_ = f.ReadF32();
  SafetyTemperatureUpperEnabled_ = f.ReadI16();
  SafetyTemperatureUpperLimit_ = f.ReadF32();
  SafetyTemperatureLowerEnabled_ = f.ReadI16();
  SafetyTemperatureLowerLimit_ = f.ReadF32();
  SafetyTemperatureOptionChannelToUse_ = f.ReadI16();
  SafetyChargeUpperEnabled_ = f.ReadI16();
  SafetyChargeUpperLimit_ = f.ReadF32();
  SafetyChargeLowerEnabled_ = f.ReadI16();
  SafetyChargeLowerLimit_ = f.ReadF32();
  UsingTemperatureControl_ = f.ReadI16();
  NumTemperaturePoints_ = f.ReadI16();
  // The count comes from the file and is checked against the array at each step: 150 would read
  // 100 points and then fail before touching index 100. Zero or a negative count reads none.
  for (int i = 0; i < NumTemperaturePoints_; ++i) {
    if (i >= kMaxTemperaturePoints) hardware::SubscriptOutOfRange();
    temperaturePoints_[static_cast<size_t>(i)] = f.ReadF32();
  }
  UseRampRate_ = f.ReadI16();
  RampRate_ = f.ReadF32();
  UseReturnTemperature_ = f.ReadI16();
  ReturnTemperature_ = f.ReadF32();
  UsingHumidityControl_ = f.ReadI16();
  // The humidity points have no count of their own and share the temperature count, though they
  // sit later in the record. Three points take 12 bytes above and 12 here, which is the 8 bytes
  // per point in FileSize.
  for (int i = 0; i < NumTemperaturePoints_; ++i) {
    if (i >= kMaxTemperaturePoints) hardware::SubscriptOutOfRange();
    humidityPoints_[static_cast<size_t>(i)] = f.ReadF32();
  }
}

// Cannot be const, because WriteSlots puts default items into the record's own empty slots before
// writing them.
void ExperimentClass::WriteRecord(binio::BinFile& f) {
  WriteHeader(f);
  Comment_.Write(f);
  DataFile_.Write(f);
  FraFile_.Write(f);
  WriteSlots(units_, UnitCount_, f);
  WriteSlots(fras_, FraCount_, f);
  WriteSlots(tempCtrls_, TemperatureControllerCount_, f);
  WriteSlots(boosters_, PowerBoosterCount_, f);
  f.WriteI16(SafetyVoltageUpperEnabled_);
  f.WriteF32(SafetyVoltageUpperLimit_);
  f.WriteI16(SafetyVoltageLowerEnabled_);
  f.WriteF32(SafetyVoltageLowerLimit_);
  f.WriteI16(SafetyCurrentUpperEnabled_);
  f.WriteF32(SafetyCurrentUpperLimit_);
  f.WriteI16(SafetyCurrentLowerEnabled_);
  f.WriteF32(SafetyCurrentLowerLimit_);
  f.WriteI16(SafetyTemperatureUpperEnabled_);
  f.WriteF32(SafetyTemperatureUpperLimit_);
  f.WriteI16(SafetyTemperatureLowerEnabled_);
  f.WriteF32(SafetyTemperatureLowerLimit_);
  f.WriteI16(SafetyTemperatureOptionChannelToUse_);
  f.WriteI16(SafetyChargeUpperEnabled_);
  f.WriteF32(SafetyChargeUpperLimit_);
  f.WriteI16(SafetyChargeLowerEnabled_);
  f.WriteF32(SafetyChargeLowerLimit_);
  f.WriteI16(UsingTemperatureControl_);
  f.WriteI16(NumTemperaturePoints_);
  // More than 100 points cannot be held: the save fails at the 101st.
  for (int i = 0; i < NumTemperaturePoints_; ++i) {
    // The count has already been written when this fails, so the output is incomplete at that
    // point; the file save relies on its commit step to keep such output away from the target.
    if (i >= kMaxTemperaturePoints) hardware::SubscriptOutOfRange();
    f.WriteF32(temperaturePoints_[static_cast<size_t>(i)]);
  }
  f.WriteI16(UseRampRate_);
  f.WriteF32(RampRate_);
  f.WriteI16(UseReturnTemperature_);
  f.WriteF32(ReturnTemperature_);
  f.WriteI16(UsingHumidityControl_);
  // No bound check is needed here: a count above 100 has already failed in the temperature loop.
  for (int i = 0; i < NumTemperaturePoints_; ++i) f.WriteF32(humidityPoints_[static_cast<size_t>(i)]);
}

namespace {

// Runs a load or a save of the experiment file. It clears the status line and
// gives true when done; a failure shows `failure` with its reason and gives
// false.
template <class Operation>
bool ReportedFileOperation(platform::Ui* shownOn, const std::string& failure, Operation&& operation) {
  // ItemRecordFailed must be caught before std::exception, its base, so that the item's own reason
  // is shown as it stands instead of passing through DescribeError. With no Ui the reason is
  // dropped and the caller learns only that the result is false.
  std::string description;
  try {
    operation();
    if (shownOn) shownOn->SetStatusText("");
    return true;
  } catch (const ItemRecordFailed& e) {
    description = e.what();
  } catch (const std::exception& e) {
    description = DescribeError(e).text;
  }
  if (shownOn) shownOn->MsgBox(failure + kCrLf + kCrLf + description, MsgButtons::OK, MsgIcon::Critical);
  return false;
}

}  // namespace

// ---- The folder its names are read against ---------------------------------------

std::string ExperimentClass::NamesFolder() const { return namesFolder_.empty() ? ProjectFolder() : namesFolder_; }

// Without a folder of its own the record asks for the project folder only
// for a name relative to it.
std::string ExperimentClass::FullPathOf(const std::string& name) const {
  return namesFolder_.empty() ? CreateAbsolutePath(name) : CreateAbsolutePath(name, namesFolder_);
}

// The counterpart of FullPathOf: both must choose the same folder, or a name stored by one would
// lead elsewhere when read by the other.
std::string ExperimentClass::NameOf(const std::string& path) const {
  return namesFolder_.empty() ? CreateRelativePath(path) : CreateRelativePath(path, namesFolder_);
}

// Besides giving the text for the status line, this changes the project. Loads and saves call it
// before any file work, so the project's last experiment file is the one attempted, even if the
// attempt then fails.
std::string ExperimentClass::NameAsLastFile(const std::string& sFilename) {
  if (project_) {
    project_->SetExperimentDefaultFileName(sFilename);
    return TrimString(project_->ExperimentDefaultFileName());
  }
  // With no project to hold the name, it passes through a local fixed text and is trimmed in the
  // same way, so both cases give the status line a trimmed, stored form.
  hardware::FixedText<256> held;
  held.Set(sFilename);
  return TrimString(held.Get());
}

bool ExperimentClass::Load(platform::Ui& ui, const std::string& sFilename) {
  return Load(ui, binio::ByteSource::File(AbsoluteFilePath(sFilename)));
}

bool ExperimentClass::Load(platform::Ui& ui, const binio::ByteSource& source) { return LoadFrom(source, &ui); }

// Unshown becomes a null Ui, which silences the status line, busy cursor and boxes. It does not
// make the load free of effects: the record is still filled and the project's last experiment file
// still changes.
bool ExperimentClass::Load(platform::Ui& ui, const std::string& sFilename, LoadPrompts prompts) {
  return LoadFrom(binio::ByteSource::File(AbsoluteFilePath(sFilename)), prompts == LoadPrompts::Shown ? &ui : nullptr);
}

// The common end of every Load. `shownOn` may be null, so each use of it is guarded.
bool ExperimentClass::LoadFrom(const binio::ByteSource& source, platform::Ui* shownOn) {
  const std::string& sFilename = source.Name();
  // Held in an optional so that the busy cursor object exists only for a shown load; it then lasts
  // until the function returns, on every path.
  std::optional<platform::BusyCursor> busy;
  if (shownOn) busy.emplace();
  const std::string lastFile = NameAsLastFile(sFilename);
  if (shownOn) shownOn->SetStatusText(" Loading experiment '" + lastFile + "'...");
  // The id is checked before ReadRecord runs, so a file of another kind leaves this record's
  // fields as they were.
  if (SourceFileID(source) != kIdExperiment) {
    if (shownOn)
      shownOn->MsgBox("'" + sFilename + "' is not a valid experiment file", MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  return ReportedFileOperation(shownOn, "An error occurred whilst trying to load the specified experiment", [&] {
    binio::BinFile file;
    file.OpenForRead(source);
    ReadRecord(file, sFilename);
  });
}

// The template body can stay in this source file because both Save functions that use it are here;
// a use from another source file would not link.
template <class Write>
bool ExperimentClass::SaveAs(platform::Ui& ui, const std::string& sFilename, Write&& write) {
  platform::BusyCursor busy;
  ui.SetStatusText(" Saving experiment '" + NameAsLastFile(sFilename) + "'...");
  return ReportedFileOperation(&ui, "An error has occurred whilst trying to save the experiment", write);
}

bool ExperimentClass::Save(platform::Ui& ui, const std::string& sFilename) {
  return SaveAs(ui, sFilename, [&] {
    // Runs inside the operation so that an error it raises is reported in the box like a failed
    // write.
    RequireFileName(sFilename);
    // Written beside the target and renamed over it when complete.
    binio::AtomicSave save(sFilename);
    WriteRecord(save.File());
    // Must come last: an exception from WriteRecord skips it, and the earlier file then stays in
    // place.
    save.Commit();
  });
}

// The sink's name is treated like a file name, so with a project attached its last experiment file
// becomes that name although nothing reaches the disk.
bool ExperimentClass::Save(platform::Ui& ui, binio::ByteSink& sink) {
  return SaveAs(ui, sink.Name(), [&] {
    binio::BinFile file;
    file.OpenForWrite(sink);
    WriteRecord(file);
    // Closed explicitly inside the operation, so that an error raised while finishing the output
    // is still reported and makes the save return false.
    file.Close();
  });
}

// The source is not const because copying changes it: its empty slots are filled and its cursors
// are moved. Do not copy from a record whose current selection another piece of code is relying
// on.
void ExperimentClass::Copy(ExperimentClass& src) {
  if (&src == this) return;
  FileId_.Set(src.FileId());
  version_.Set(src.version());
  LastModDate_ = src.LastModDate();
  ExtraBytes_.Set(src.ExtraBytes());
  Comment_.Set(src.Comment());
  DataFile_.Set(src.DataFile());
  FraFile_.Set(src.FraFile());

  using E = ExperimentClass;
  using hardware::CopySlotsThroughCursor;
  // Every slot of both is reached below.
  FillEmptySlots(units_);
  FillEmptySlots(src.units_);
  FillEmptySlots(fras_);
  FillEmptySlots(src.fras_);
  FillEmptySlots(tempCtrls_);
  FillEmptySlots(src.tempCtrls_);
  FillEmptySlots(boosters_);
  FillEmptySlots(src.boosters_);
  UnitCount_ = src.UnitCount();
  // The count is taken over as the source holds it and every slot is then copied, used or not, so
  // the count has no influence on which items are copied.
  CopySlotsThroughCursor(*this, src, kUnitSlots, &E::SetUnitIndex, &E::Unit, &E::UnitAt);
  FraCount_ = src.FraCount();
  CopySlotsThroughCursor(*this, src, kFraSlots, &E::SetFraIndex, &E::Fra, &E::FraAt);
  TemperatureControllerCount_ = src.TemperatureControllerCount();
  CopySlotsThroughCursor(*this, src, kTemperatureControllerSlots, &E::SetTemperatureControllerIndex,
                         &E::TemperatureController, &E::TemperatureControllerAt);
  PowerBoosterCount_ = src.PowerBoosterCount();
  CopySlotsThroughCursor(*this, src, kPowerBoosterSlots, &E::SetPowerBoosterIndex, &E::PowerBooster,
                         &E::PowerBoosterAt);

  SafetyVoltageUpperEnabled_ = src.SafetyVoltageUpperEnabled();
  SafetyVoltageUpperLimit_ = src.SafetyVoltageUpperLimit();
  SafetyVoltageLowerEnabled_ = src.SafetyVoltageLowerEnabled();
  SafetyVoltageLowerLimit_ = src.SafetyVoltageLowerLimit();
  SafetyCurrentUpperEnabled_ = src.SafetyCurrentUpperEnabled();
  SafetyCurrentUpperLimit_ = src.SafetyCurrentUpperLimit();
  SafetyCurrentLowerEnabled_ = src.SafetyCurrentLowerEnabled();
  SafetyCurrentLowerLimit_ = src.SafetyCurrentLowerLimit();
  SafetyTemperatureUpperEnabled_ = src.SafetyTemperatureUpperEnabled();
  SafetyTemperatureUpperLimit_ = src.SafetyTemperatureUpperLimit();
  SafetyTemperatureLowerEnabled_ = src.SafetyTemperatureLowerEnabled();
  SafetyTemperatureLowerLimit_ = src.SafetyTemperatureLowerLimit();
  SafetyTemperatureOptionChannelToUse_ = src.SafetyTemperatureOptionChannelToUse();
  SafetyChargeUpperEnabled_ = src.SafetyChargeUpperEnabled();
  SafetyChargeUpperLimit_ = src.SafetyChargeUpperLimit();
  SafetyChargeLowerEnabled_ = src.SafetyChargeLowerEnabled();
  SafetyChargeLowerLimit_ = src.SafetyChargeLowerLimit();

  UsingTemperatureControl_ = src.UsingTemperatureControl();
  NumTemperaturePoints_ = src.NumTemperaturePoints();
  // All 100 temperature slots are copied, whatever the point count, which leaves the source's
  // point cursor at 99.
  for (int i = 0; i < kMaxTemperaturePoints; ++i) {
    src.SetTemperaturePointIndex(static_cast<int16_t>(i));
    temperaturePoints_[static_cast<size_t>(i)] = src.TemperaturePoint();
  }
  UseRampRate_ = src.UseRampRate();
  RampRate_ = src.RampRate();
  UseReturnTemperature_ = src.UseReturnTemperature();
  ReturnTemperature_ = src.ReturnTemperature();
  UsingHumidityControl_ = src.UsingHumidityControl();
  // Only the points in use are copied here, so later humidity slots keep what this record held
  // before. With three points the source's cursor ends at 2; with none it stays at 99. A count
  // above 100 fails instead of reading past the array.
  for (int i = 0; i < NumTemperaturePoints_; ++i) {
    src.SetTemperaturePointIndex(static_cast<int16_t>(i));
    humidityPoints_.at(static_cast<size_t>(i)) = src.HumidityPoint();
  }

  // The cursors are read after the walks above, so these are the positions at which the source
  // stands now, not necessarily those it had when Copy was called.
  UnitIndex_ = src.UnitIndex();
  FraIndex_ = src.FraIndex();
  TemperatureControllerIndex_ = src.TemperatureControllerIndex();
  CurrentRunningScheduleNumber_ = src.CurrentRunningScheduleNumber();
  FraFileHandle_ = src.FraFileHandle();
  UniqueName_ = src.UniqueName();
}

// ---- Hardware-change check -------------------------------------------------------

bool ExperimentClass::CheckForSystemHardwareChanges(SystemClass& sys, platform::Ui& ui) {
  // The scans below move the list's cursors, so the current selection is remembered first. The
  // unit cursor may lie outside the slots, meaning no unit is selected; the range test then keeps
  // Unit() from being called with it.
  const int16_t unitIndex = sys.UnitIndex();
  const bool unitSelected = unitIndex >= 0 && unitIndex < SystemClass::kUnitSlots;
  const int16_t mainChannelIndex = unitSelected ? sys.Unit().MainChannelIndex() : 0;
  const int16_t fraIndex = sys.FraIndex();

  DbgBox("Checking for difference between experiment and hardware list");
  bool changed = false;

  // The lambdas capture `changed` by reference, so the four scans add to one result. The unique id
  // itself is never compared or copied, since it is what pairs the two items.
  CheckKind(
      ui, units_, sys, &SystemClass::SetUnitIndex, &SystemClass::Unit,
      {"Comparing experiment unit ", " and system unit ",
       "A battery test unit has been found in this experiment which is not in your hardware list.",
       "ID of unit in Experiment : "},
      [&](UnitClass& e, UnitClass& s) {
        SyncNameAndComment(e, s, changed);
        Sync(e, s, &UnitClass::CardNumber, &UnitClass::SetCardNumber, "Card number different", changed);
        Sync(e, s, &UnitClass::GpibAddress, &UnitClass::SetGpibAddress, "GPIB address different", changed);
        Sync(e, s, &UnitClass::IpAddress, &UnitClass::SetIpAddress, "IP address different", changed);
        Sync(e, s, &UnitClass::PortNumber, &UnitClass::SetPortNumber, "Port number different", changed);
        Sync(e, s, &UnitClass::OptionCard, &UnitClass::SetOptionCard, "Option cards different", changed);
        // The auxiliary-channel set-up always follows the list, untraced.
        for (int16_t k = 0; k < UnitClass::kAuxTChannels; ++k) {
          // Both cursors are set to k so that channel k is copied onto channel k. These copies
          // leave `changed` alone, so a false result does not prove that the auxiliary channels
          // stayed the same.
          e.SetAuxTChannelIndex(k);
          s.SetAuxTChannelIndex(k);
          e.AuxTChannel().Copy(s.AuxTChannel());
        }
        for (int16_t k = 0; k < UnitClass::kAuxVChannels; ++k) {
          e.SetAuxVChannelIndex(k);
          s.SetAuxVChannelIndex(k);
          e.AuxVChannel().Copy(s.AuxVChannel());
        }
      });

  CheckKind(
      ui, fras_, sys, &SystemClass::SetFraIndex, &SystemClass::Fra,
      {"Comparing experiment FRA ", " and system FRA ",
       "An FRA has been found in this experiment which is not in your hardware list.",
       "ID of FRA in Experiment : "},
      [&](FraClass& e, FraClass& s) {
        SyncNameAndComment(e, s, changed);
        Sync(e, s, &FraClass::CardNumber, &FraClass::SetCardNumber, "Card number different", changed);
        Sync(e, s, &FraClass::GpibAddress, &FraClass::SetGpibAddress, "GPIB address different", changed);
        Sync(e, s, &FraClass::IpAddress, &FraClass::SetIpAddress, "IP address different", changed);
        SyncAssignments(e, s, changed);
      });

  using TC = TemperatureControllerClass;
  // A controller has a single address property, compared in place of the separate GPIB and IP
  // addresses of an FRA.
  CheckKind(
      ui, tempCtrls_, sys, &SystemClass::SetTemperatureControllerIndex, &SystemClass::TemperatureController,
      {"Comparing experiment tempctrl ", " and system tempctrl ",
       "A temperature controller has been found in this experiment which is not in your hardware list.",
       "ID of temperature controller in Experiment : "},
      [&](TC& e, TC& s) {
        SyncNameAndComment(e, s, changed);
        Sync(e, s, &TC::CardNumber, &TC::SetCardNumber, "Card number different", changed);
        Sync(e, s, &TC::Address, &TC::SetAddress, "Address different", changed);
        SyncAssignments(e, s, changed);
      });

  using PB = PowerBoosterClass;
  // For boosters only the name, comment and assignments are compared; no card number or address is
  // brought over.
  CheckKind(
      ui, boosters_, sys, &SystemClass::SetPowerBoosterIndex, &SystemClass::PowerBooster,
      {"Comparing experiment booster ", " and system booster ",
       "A power booster has been found in this experiment which is not in your hardware list.",
       "ID of power booster in Experiment : "},
      [&](PB& e, PB& s) {
        SyncNameAndComment(e, s, changed);
        SyncAssignments(e, s, changed);
      });

  // The unit cursor goes back first because Unit() answers for whichever slot it points at;
  // restoring the main channel before it would set the channel on the last unit scanned.
  sys.SetUnitIndex(unitIndex);
  if (unitSelected) sys.Unit().SetMainChannelIndex(mainChannelIndex);
  sys.SetFraIndex(fraIndex);
  return changed;
}

// Items are reached by slot number, so the experiment's own cursors do not move. Unused slots are
// copied as well, so that nothing from an earlier set-up remains in them, and the counts are taken
// from the list without recounting.
void ExperimentClass::CopyAncillariesOfTheSystem(SystemClass& sys) {
  for (int n = 0; n < kFraSlots; ++n) FraAt(n).Copy(sys.FraAt(n));
  SetFraCount(sys.FraCount());
  for (int n = 0; n < kTemperatureControllerSlots; ++n) TemperatureControllerAt(n).Copy(sys.TemperatureControllerAt(n));
  SetTemperatureControllerCount(sys.TemperatureControllerCount());
  for (int n = 0; n < kPowerBoosterSlots; ++n) PowerBoosterAt(n).Copy(sys.PowerBoosterAt(n));
  SetPowerBoosterCount(sys.PowerBoosterCount());
}

// ---- Experiment unit to system unit ---------------------------------------------------

std::optional<int16_t> GetSystemUnitIndexFromExperimentUnitIndex(int16_t iExpUnitIndex, ExperimentClass& oExperiment,
                                                                 SystemClass& sys) {
  // The cursor is set before the index is checked; the range error comes from Unit() on the next
  // line.
  oExperiment.SetUnitIndex(iExpUnitIndex);
  const std::string id = oExperiment.Unit().UniqueId();
  // A blank id could equal that of an unused list slot and give a false match, so it ends the
  // search here, before the list's cursor is touched.
  if (TrimString(id).empty()) return std::nullopt;
  for (int16_t i = 0; i < SystemClass::kUnitSlots; ++i) {
    sys.SetUnitIndex(i);
    // The first match wins and the list's cursor stays on it. CheckKind differs: it applies every
    // match, so with duplicate ids the two can settle on different slots.
    if (sys.Unit().UniqueId() == id) return i;
  }
  // After a search without a match the list's cursor stands on its last slot, 11, so a caller that
  // needs the earlier selection must save it beforehand.
  return std::nullopt;
}
