/*
 * Keeps the hardware list in memory, moves it to and from its file, and routes the engine's events
 * and readings to the channels they concern. Items sit in fixed slots, reached by slot number or
 * through a cursor that the caller sets first. Load and Save share keepAsideSuffix_: a load that
 * cannot use the file can set it, and the next Save then keeps that file under another name before
 * replacing it. Events and readings find their channel by unit and channel number, and numbers
 * outside the slots are refused by the return value instead of an exception.
 */
#include "System.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <unistd.h>

#include "platform/CurrentUi.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ServiceSet.h"
#include "platform/Ui.h"
#include "platform/FreshName.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/DbgTrace.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/TextHelpers.h"

namespace {

const char* const kCrLf = "\r\n";

// A failure to open or read leaves as an exception, which Load turns into its load-error message.
// An empty file gives an empty vector without a read.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  binio::BinFile f(path, binio::BinFile::Mode::Read);
  int64_t len = f.Length();
  std::vector<uint8_t> bytes(static_cast<size_t>(len));
  if (len > 0) f.Read(bytes.data(), bytes.size());
  f.Close();
  return bytes;
}

// A version text read from the file, fit to end a file name: anything but
// letters, digits, '.', '-' and '_' becomes '_', so the file's own bytes can
// never lead the kept copy into another folder.
std::string FileNameSafe(const std::string& text) {
  // Bytes are judged one at a time, so a letter stored as two UTF-8 bytes becomes two underscores.
  // As an example, "6/../x" comes out as "6_.._x".
  std::string s;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
              c == '_';
    s += ok ? c : '_';
  }
  // An empty text or a bare dot name gets a leading underscore: ".." becomes "_..", and the result
  // is never empty.
  if (s.empty() || s == "." || s == "..") s = "_" + s;
  return s;
}

// The folder part of a path, as the data folder is named (no slash at
// the end); "." for a bare name.
std::string FolderOf(const std::string& path) {
  // "a/b.dat" gives "a" and "b.dat" gives "."; "/b.dat" needs its own case, because cutting at
  // position 0 would leave an empty name instead of the root.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Gives six significant digits for the trace, so 0.0000123456789 reads 1.23457e-05.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

SystemClass::SystemClass() = default;
SystemClass::~SystemClass() = default;

// The accessors without an argument follow the cursor of their kind, so its index must be set
// before the call. The forms ending in At take the slot directly and leave the cursor where it is.
UnitClass& SystemClass::Unit() { return hardware::CreatedSlot(units_, UnitIndex_); }
FraClass& SystemClass::Fra() { return fras_.At(FraIndex_); }
TemperatureControllerClass& SystemClass::TemperatureController() {
  return tempCtrls_.At(TemperatureControllerIndex_);
}
PowerBoosterClass& SystemClass::PowerBooster() { return boosters_.At(PowerBoosterIndex_); }
void SystemClass::ResetUnit() {
  // The array is indexed directly below, so the cursor has to be checked here first.
  if (UnitIndex_ < 0 || UnitIndex_ >= kUnitSlots) hardware::SubscriptOutOfRange();
  // The assignment destroys the unit that was in the slot. References to it, or to its channels,
  // must not be used afterwards.
  units_[static_cast<size_t>(UnitIndex_)] = std::make_unique<UnitClass>();
}
void SystemClass::ResetFra() { fras_.Reset(FraIndex_); }
void SystemClass::ResetTemperatureController() { tempCtrls_.Reset(TemperatureControllerIndex_); }
void SystemClass::ResetPowerBooster() { boosters_.Reset(PowerBoosterIndex_); }
UnitClass& SystemClass::UnitAt(int slot) { return hardware::CreatedSlot(units_, slot); }
FraClass& SystemClass::FraAt(int slot) { return fras_.At(slot); }
TemperatureControllerClass& SystemClass::TemperatureControllerAt(int slot) { return tempCtrls_.At(slot); }
PowerBoosterClass& SystemClass::PowerBoosterAt(int slot) { return boosters_.At(slot); }

// ---- The file ---------------------------------------------------------------

platform::Ui& SystemClass::Prompt() const {
  // The provider is asked at each call and the Ui is not kept. A list without a provider raises an
  // exception at its first message, not when it is built.
  if (!prompt_) throw platform::MissingPlatformService("platform::Ui");
  return prompt_();
}

std::string SystemClass::DataFolder() const {
  if (!dataFolder_) throw platform::AppError(75, "Path/File access error: the hardware list has no data folder");
  return dataFolder_();
}

// Adds a slash only where one is needed: "/data" and "/data/" give the same path, and an empty
// folder gives the bare file name.
std::string SystemClass::HardwareFilePath(const std::string& dataFolder) {
  std::string folder = dataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + kFileName;
}

// Fills slot 0 and leaves the unit cursor there. CommsMode_ picks the GPIB or the Ethernet
// settings, so it must hold its value before this call.
void SystemClass::MakeDefaultUnit() {
  UnitIndex_ = 0;
  UnitClass& u = Unit();
  u.SetUniqueId("btu01");
  u.SetName("Norvane 7350E");
  u.SetComment("Default Unit");
  if (CommsMode_ == 1) {
    u.SetModel(1);
    u.SetGpibAddress(8);
    u.SetCardNumber(0);
  } else {
    u.SetModel(0);
    // The first octet lies in the lowest byte: 0xA9 is 169, 0xFE is 254, 0xFF is 255 and 0x01 is
    // 1.
    u.SetIpAddress(static_cast<int32_t>(0x01FFFEA9));  // 169.254.255.1
    u.SetPortNumber(7350);
    u.SetCardNumber(4);
  }
  // The count is raised, not set, so this belongs on a list that holds no units yet.
  ++UnitCount_;
}

void SystemClass::ReportLoadError(const std::string& folder, const std::string& description) {
  Prompt().MsgBox(std::string("An error occurred whilst trying to load the system hardware list from folder...") +
                      kCrLf + kCrLf + folder + kCrLf + kCrLf + description,
                  platform::MsgButtons::OK, platform::MsgIcon::Critical);
}

// Reads the four blocks in the order WriteBlocks writes them; the two must change together. On
// False the blocks already read stay in the list, and RecordError() has the reason.
template <class R>
bool SystemClass::ReadBlocks(R& r) {
  UnitCount_ = r.ReadI16();
  // Every slot has a record in the file, used or not, so the loop runs over the slots and not over
  // the count just read.
  for (int i = 0; i < kUnitSlots; ++i)
    if (!UnitAt(i).Load(r)) return false;
  FraCount_ = r.ReadI16();
  for (int i = 0; i < kFraSlots; ++i)
    if (!FraAt(i).Load(r)) return false;
  TemperatureControllerCount_ = r.ReadI16();
  for (int i = 0; i < kTemperatureControllerSlots; ++i)
    if (!TemperatureControllerAt(i).Load(r)) return false;
  PowerBoosterCount_ = r.ReadI16();
  for (int i = 0; i < kPowerBoosterSlots; ++i)
    if (!PowerBoosterAt(i).Load(r)) return false;
  return true;
}

bool SystemClass::Load() { return Load(binio::ByteSource::File(HardwareFilePath(DataFolder()))); }

// True means the whole list was read. False covers several cases: a missing or foreign file leaves
// the default unit in the list, while an unsupported version or a read error only reports itself.
bool SystemClass::Load(const binio::ByteSource& source) {
  const std::string& path = source.Name();
  const bool file = !source.InMemory();
  // A missing file gets the default unit without any message. Bytes in memory skip this test,
  // since their name need not be a file.
  if (file && !FileExists(path)) {
    MakeDefaultUnit();
    return false;
  }
  platform::BusyCursor busy;
  DbgBox("SystemClass_Load : Loading system");
  // The folder the messages name: the data folder for the list's file.
  const std::string folder = file ? DataFolder() : FolderOf(path);

  // A file is read whole once: a file that cannot be opened or read is a
  // load error, never taken for a corrupt list. Bytes in memory are read
  // where they are.
  std::vector<uint8_t> whole;
  const uint8_t* data = static_cast<const uint8_t*>(source.Data());
  size_t size = source.Size();
  if (file) {
    try {
      whole = ReadWholeFile(path);
    } catch (const std::exception& e) {
      // The file may still be good although it could not be read now, so the next Save must keep
      // it and not write over it.
      keepAsideSuffix_ = ".bad";
      ReportLoadError(folder, e.what());
      return false;
    }
    data = whole.data();
    size = whole.size();
  }
  // Takes a fixed-width text out of the head without reading past the end. With 40 bytes of data,
  // the version field at offset 32 gets 8 real bytes and 8 NULs.
  auto headText = [data, size](size_t offset, size_t width) {
    std::string field(width, '\0');
    if (size > offset) std::memcpy(field.data(), data + offset, std::min(width, size - offset));
    return TrimString(cp1252::ToUtf8(field));
  };

  // The identity is tested before the version, because the version bytes of a foreign file mean
  // nothing.
  if (headText(0, 32) != kIdSystem) {
    SetAsideForeignList(source);
    MakeDefaultUnit();
    return false;
  }

  // The version text follows the 32 characters of the identity and is 16 wide.
  const std::string ver = headText(32, 16);
  if (ver != "4" && ver != "5") {
    DbgBox("SystemClass_Load : unsupported hardware list version '" + ver + "'");
    // Bytes in memory are their owner's: there is no file to keep aside.
    keepAsideSuffix_ = file ? ".v" + FileNameSafe(ver) : std::string();
    Prompt().MsgBox("Your hardware setup file version is not supported", platform::MsgButtons::OK,
                    platform::MsgIcon::Critical);
    return false;
  }
  // The head is accepted, so a mark left by an earlier load no longer applies. The failures below
  // set it again.
  keepAsideSuffix_.clear();
  try {
    // The reader starts at byte 0, so the identity and version already examined are now read into
    // their fields, which also brings it to the first value after the head.
    binio::BinReader r(data, size);
    FileId_.Read(r);
    version_.Read(r);
    // Only version "5" has this field. Reading it from a version "4" list would take the unit
    // count for the mode and shift everything after it by two bytes.
    if (ver == "5")
      CommsMode_ = r.ReadI16();
    else
      CommsMode_ = 1;  // lists of version "4" were GPIB systems
    if (!ReadBlocks(r)) {
      // Set for files only: the next Save then keeps the partly readable list beside the new one.
      if (file) keepAsideSuffix_ = ".bad";
      ReportLoadError(folder, hardware::RecordError());
      return false;
    }
  } catch (const std::exception& e) {
    if (file) keepAsideSuffix_ = ".bad";
    ReportLoadError(folder, e.what());
    return false;
  }
  return true;
}

// Reports a list whose identity is wrong and moves its file out of the way. The caller adds the
// default unit afterwards.
void SystemClass::SetAsideForeignList(const binio::ByteSource& source) {
  // After a successful rename nothing is left at the path for Save to keep, so the mark is set
  // again only if the rename fails.
  keepAsideSuffix_.clear();
  if (source.InMemory()) {
    Prompt().MsgBox(
        "Your system hardware list has become corrupt. You will need to add your hardware items again.",
        platform::MsgButtons::OK, platform::MsgIcon::Critical);
    return;
  }
  // A list cut short by a crash, or a foreign file: keep it aside for
  // inspection rather than delete it, and start with the default unit.
  const std::string& path = source.Name();
  // An earlier list kept aside stays: this one takes the next free name.
  std::string aside = path + ".bad";
  std::error_code moved;
  try {
    // RenameNoReplace refuses a name that is taken, so the test for a free name and the move are
    // one step.
    aside = binio::AtFreeName(path, ".bad", [&](const std::string& name) { return binio::RenameNoReplace(path, name); });
  } catch (const binio::IoError& e) {
    moved = e.Code();
  }
  if (!moved) {
    DbgBox("SystemClass_Load : hardware list renamed to " + aside);
    Prompt().MsgBox(
        "Your system hardware list has become corrupt. It has been renamed to '" + aside +
            "' and you will need to add your hardware items again.",
        platform::MsgButtons::OK, platform::MsgIcon::Critical);
  } else {
    Prompt().MsgBox("Your system hardware list has become corrupt and could not be renamed to '" + aside +
                        "' (" + moved.message() + "). You will need to add your hardware items again.",
                    platform::MsgButtons::OK, platform::MsgIcon::Critical);
    keepAsideSuffix_ = ".bad";  // the next save tries again rather than write over it
  }
}

// Writes each count followed by all slots of its kind, so the image has the same layout however
// many items are in use. False leaves the writer partly filled; both callers then throw and
// discard it.
template <class W>
bool SystemClass::WriteBlocks(W& w) {
  w.WriteI16(UnitCount_);
  for (int i = 0; i < kUnitSlots; ++i)
    if (!UnitAt(i).Save(w)) return false;
  w.WriteI16(FraCount_);
  for (int i = 0; i < kFraSlots; ++i)
    if (!FraAt(i).Save(w)) return false;
  w.WriteI16(TemperatureControllerCount_);
  for (int i = 0; i < kTemperatureControllerSlots; ++i)
    if (!TemperatureControllerAt(i).Save(w)) return false;
  w.WriteI16(PowerBoosterCount_);
  for (int i = 0; i < kPowerBoosterSlots; ++i)
    if (!PowerBoosterAt(i).Save(w)) return false;
  return true;
}

// Writes the identity and version texts as they are held, whereas ToBytes sets them to the current
// ones first.
std::vector<uint8_t> SystemClass::ListImage() {
  binio::BinWriter w;
  FileId_.Write(w);
  version_.Write(w);
  w.WriteI16(CommsMode_);
  if (!WriteBlocks(w)) throw std::runtime_error(hardware::RecordError());
  return w.Take();
}

// Builds the file's image in a buffer the caller may hand back for reuse. A list loaded from
// version "4" gets the current version text here. A record that fails to write raises an
// exception, so no partial image is returned.
std::vector<uint8_t> SystemClass::ToBytes(std::vector<uint8_t> buffer) {
  FileId_.Set(kIdSystem);
  version_.Set(kVerSystem);
  // Every field is copied into its place in bytes made the file's length
  // once (none at all when the buffer handed back has that length).
  schedule::ImageWriter w(std::move(buffer), static_cast<size_t>(kFileSize));
  FileId_.Write(w);
  version_.Write(w);
  w.WriteI16(CommsMode_);
  if (!WriteBlocks(w)) throw std::runtime_error(hardware::RecordError());
  return w.Take();
}

// The order protects the old list: build the image, write it through AtomicSave, keep an
// unreadable old file under another name, and only then commit. Each failure is shown to the user
// and returns False.
bool SystemClass::Save() {
  platform::BusyCursor busy;
  DbgBox("SystemClass_Save : Saving system");
  auto fail = [this](const std::string& description) {
    Prompt().MsgBox(std::string("An error occurred whilst trying to save the system hardware list") + kCrLf +
                        kCrLf + description,
                    platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return false;
  };
  try {
    // Built before the save file is opened, so a record that cannot be written fails without
    // touching the disk.
    const std::vector<uint8_t> bytes = ToBytes();
    const std::string path = HardwareFilePath(DataFolder());
    binio::AtomicSave save(path);
    save.File().WriteBytes(bytes.data(), bytes.size());
    if (!keepAsideSuffix_.empty() && FileExists(path)) {
      // The list this program could not read (whole) is kept beside the
      // new one rather than written over.
      // new one rather than written over. A second name for it keeps it
      // in place until the new list replaces it; where the folder allows no
      // second name it is moved. Either way it takes a name nothing holds:
      // a list kept aside earlier stays too.
      std::string aside = path + keepAsideSuffix_;
      try {
        aside = binio::AtFreeName(path, keepAsideSuffix_, [&](const std::string& name) {
          // A hard link gives the old file its second name while the original path stays valid
          // until Commit.
          if (::link(path.c_str(), name.c_str()) == 0) return std::error_code();
          // A taken name is passed on as file_exists, so that AtFreeName can go on to another
          // name. Other link errors fall through to the rename.
          if (errno == EEXIST) return std::make_error_code(std::errc::file_exists);
          return binio::RenameNoReplace(path, name);
        });
      } catch (const binio::IoError& e) {
        // Returning here skips Commit, so the list that could not be kept is not replaced. The
        // mark stays set for the next Save.
        return fail("The hardware list that could not be read could not be kept as " + aside + " (" +
                    e.Code().message() + ")");
      }
      DbgBox("SystemClass_Save : hardware list that could not be read kept as " + aside);
    }
    save.Commit();
    // Cleared only after Commit has returned. Cleared earlier, a failed commit would let the next
    // Save overwrite the unreadable list.
    keepAsideSuffix_.clear();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return true;
}

void SystemClass::Copy(SystemClass& src) {
  // Copying a list onto itself would only move its cursors and slots over themselves.
  if (&src == this) return;
  FileId_ = src.FileId_;
  version_ = src.version_;
  using S = SystemClass;
  using hardware::CopySlotsThroughCursor;
  UnitCount_ = src.UnitCount_;
  CopySlotsThroughCursor(*this, src, kUnitSlots, &S::SetUnitIndex, &S::Unit, &S::UnitAt);
  FraCount_ = src.FraCount_;
  CopySlotsThroughCursor(*this, src, kFraSlots, &S::SetFraIndex, &S::Fra, &S::FraAt);
  TemperatureControllerCount_ = src.TemperatureControllerCount_;
  CopySlotsThroughCursor(*this, src, kTemperatureControllerSlots, &S::SetTemperatureControllerIndex,
                         &S::TemperatureController, &S::TemperatureControllerAt);
  PowerBoosterCount_ = src.PowerBoosterCount_;
  CopySlotsThroughCursor(*this, src, kPowerBoosterSlots, &S::SetPowerBoosterIndex, &S::PowerBooster,
                         &S::PowerBoosterAt);
  // Set after the slot copies, because those work through this list's cursors and would move them
  // again.
  UnitIndex_ = src.UnitIndex_;
  FraIndex_ = src.FraIndex_;
  TemperatureControllerIndex_ = src.TemperatureControllerIndex_;
}

// Visits every slot whatever the counts say. It clears the booking marks and the channels'
// Configured flags but leaves the channels' Status and readings alone.
void SystemClass::ReleaseAll(bool startUp) {
  for (int u = 0; u < kUnitSlots; ++u) {
    UnitClass& unit = UnitAt(u);
    unit.SetInUse(false);
    for (int c = 0; c < UnitClass::kMainChannels; ++c) unit.MainChannelAt(c).SetConfigured(false);
  }
  for (int i = 0; i < kFraSlots; ++i) {
    FraAt(i).SetInUse(false);
    // Only a start-up release drops the GPIB ids; a later one keeps them.
    if (startUp) FraAt(i).SetGpibId(-1);
  }
  for (int i = 0; i < kTemperatureControllerSlots; ++i) TemperatureControllerAt(i).SetInUse(false);
  for (int i = 0; i < kPowerBoosterSlots; ++i) PowerBoosterAt(i).SetInUse(false);
}

// Returns the first matching slot, or -1 when no named booster is assigned to the channel.
int SystemClass::PowerBoosterSlotFor(int unit, int channel) {
  for (int i = 0; i < kPowerBoosterSlots; ++i) {
    PowerBoosterClass& b = PowerBoosterAt(i);
    // A blank name marks an unused slot, whose unit and channel numbers must not count as a match.
    if (!TrimString(b.Name()).empty() && b.AssignedToUnit() == unit && b.AssignedToMainChannel() == channel)
      return i;
  }
  return -1;
}

// ---- Live channel state -------------------------------------------------------

MainChannelClass* SystemClass::SystemChannel(int unit, int channel, const std::string& what) {
  // The numbers come from engine events, so both are checked before they select a slot. The text
  // in what names the event in the trace.
  if (unit < 0 || unit >= kUnitSlots || channel < 0 || channel >= UnitClass::kMainChannels) {
    DbgBox(what + " : unit " + std::to_string(unit) + ", channel " + std::to_string(channel) +
           " is not in the hardware list; ignored");
    return nullptr;
  }
  return &UnitAt(unit).MainChannelAt(channel);
}

// The same lookup as SystemChannel without the trace line, for the readings, where the caller
// counts a refused set instead.
MainChannelClass* SystemClass::ChannelAt(int unit, int channel) {
  if (unit < 0 || unit >= kUnitSlots || channel < 0 || channel >= UnitClass::kMainChannels) return nullptr;
  return &UnitAt(unit).MainChannelAt(channel);
}

// The key holds the unit in bits 16 to 23 and the channel in bits 8 to 15: 0x00020300 is unit 2,
// channel 3. False means there is no such channel.
bool SystemClass::StoreDcSet(int32_t key, const std::array<std::optional<float>, 32>& v) {
  MainChannelClass* ch = ChannelAt((key >> 16) & 0xFF, (key >> 8) & 0xFF);
  if (!ch) return false;
  // A reading missing from the set is stored as a default, so no value of an earlier set survives
  // beside new ones.
  ch->SetVoltage(v[0].value_or(0));
  ch->SetCurrent(v[1].value_or(0));
  ch->SetAuxVoltage1(v[2].value_or(0));
  ch->SetAuxVoltage2(v[3].value_or(0));
  ch->SetAuxVoltage3(v[4].value_or(0));
  ch->SetAuxVoltage4(v[5].value_or(0));
  // A missing auxiliary temperature becomes -1, since 0 would look like a real reading.
  ch->SetAuxTemperature(v[6].value_or(-1));
  ch->SetNewReading(true);
  ch->SetTakenFirstReadingYet(true);
  return true;
}

// A set without its unit or channel reading is traced and skipped but still returns True, so it
// does not count as bad. False means a channel out of range or a point counter that cannot go
// higher.
bool SystemClass::StoreImpedanceSet(const std::array<std::optional<float>, 32>& v, bool last) {
  // The set names the cell channel itself: readings 1 and 2, rounded.
  if (!v[1] || !v[2]) {
    DbgBox("New FRA Reading : the set names no unit channel; not stored");
    return true;
  }
  const double unit = std::nearbyint(static_cast<double>(*v[1]));
  const double chan = std::nearbyint(static_cast<double>(*v[2]));
  // The range is tested on the doubles, because converting a huge value to int first would be
  // undefined. Rounding comes before the test: 1.6 means 2, and -0.3 is accepted as 0.
  if (unit < 0 || unit >= kUnitSlots || chan < 0 || chan >= UnitClass::kMainChannels) return false;
  MainChannelClass* ch = ChannelAt(static_cast<int>(unit), static_cast<int>(chan));
  // Without reading 24 the counter would be raised past the largest int32_t, so the set is refused
  // before anything is stored.
  if (!v[24] && ch->PointNumber() == std::numeric_limits<int32_t>::max()) return false;
  const std::string where = "Unit " + std::to_string(static_cast<int>(unit)) + ", Chan " +
                            std::to_string(static_cast<int>(chan));
  DbgBox(std::string(last ? "Last FRA Reading : " : "New FRA Reading : ") + where +
         " : Point = " + std::to_string(ch->PointNumber()));
  ch->SetFrequency(v[0].value_or(0));
  ch->SetVreal(v[4].value_or(0));
  ch->SetVimag(v[5].value_or(0));
  ch->SetIreal(v[6].value_or(0));
  ch->SetIimag(v[7].value_or(0));
  ch->SetNewImpedanceReading(true);
  // The presence of reading 24, not its value, restarts the count at 1; otherwise each set adds
  // one, so 7 becomes 8.
  ch->SetPointNumber(v[24] ? 1 : ch->PointNumber() + 1);
  DbgBox(where + " : Freq = " + Num(ch->Frequency()) + ", Vreal = " + Num(ch->Vreal()) + ", Vimag = " +
         Num(ch->Vimag()) + ", Ireal = " + Num(ch->Ireal()) + ", Iimag = " + Num(ch->Iimag()));
  return true;
}

// Splits the flat list into sets and returns how many were bad. Neighbouring readings belong
// together when their keys differ only in the low byte, which is the reading's index; 0x00020300
// and 0x00020301 share a set, 0x00020400 starts another. A set interrupted by another key is
// stored as two, with defaults for whatever each part lacks.
int SystemClass::StoreReadings(const std::vector<std::pair<int32_t, double>>& readings) {
  std::array<std::optional<float>, 32> set{};
  bool open = false;
  bool badValue = false;
  int32_t setKey = 0;
  int bad = 0;
  // Stores the open set and closes it. With no set open it does nothing, so an empty list returns
  // 0.
  auto flush = [&](bool last) {
    if (!open) return;
    open = false;
    // Bits 24 to 31 name the instrument type; the mask removes the sign bits that the shift brings
    // in for a negative key.
    const int32_t type = (setKey >> 24) & 0xFF;
    bool ok = !badValue;
    if (ok && type == INSTRUMENT_TYPE_7350) ok = StoreDcSet(setKey, set);
    if (ok && type == INSTRUMENT_TYPE_3315) ok = StoreImpedanceSet(set, last);
    // Sets of other instruments carry nothing for the channels.
    if (!ok) ++bad;
  };
  for (const auto& [key, value] : readings) {
    if (open && (key & ~0xFF) != (setKey & ~0xFF)) flush(false);
    if (!open) {
      set = {};
      setKey = key;
      open = true;
      badValue = false;
    }
    // One NaN, infinity or value too large for a float spoils its whole set. The loop goes on, so
    // the set's other readings are still consumed and it is counted once.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
      badValue = true;
      continue;
    }
    const int index = key & 0xFF;
    // Indexes from 32 upward have no place and are dropped without spoiling the set. A repeated
    // index keeps its last value.
    if (index < static_cast<int>(set.size())) set[index] = static_cast<float>(value);
  }
  // The final set has no following key to close it. The flag passed here changes only the trace
  // text of an impedance set.
  flush(true);
  return bad;
}

// Clears the marks only; the values and TakenFirstReadingYet remain.
void SystemClass::ClearNewReadingFlags() {
  for (int u = 0; u < kUnitSlots; ++u) {
    for (int c = 0; c < UnitClass::kMainChannels; ++c) {
      MainChannelClass& ch = UnitAt(u).MainChannelAt(c);
      ch.SetNewReading(false);
      ch.SetNewImpedanceReading(false);
    }
  }
}

// Passes the step change to the channel and, in GPIB mode, queues the analyser's work. The result
// says whether the channel exists, not whether the step was found or a job was queued.
bool SystemClass::StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat,
                                   int16_t stepNumber, int32_t stepRepeat, double now) {
  DbgBox("ActiveX Event : RaiseStepNumberChange, StepNumber = " + std::to_string(stepNumber) +
         ", UnitNumber = " + std::to_string(instrumentID) + ", ChannelNumber = " + std::to_string(channelNumber) +
         ", StepRepeat = " + std::to_string(stepRepeat) + ", ScheduleRepeat = " + std::to_string(scheduleRepeat));
  MainChannelClass* ch = SystemChannel(instrumentID, channelNumber, "StepNumberChange");
  if (!ch) return false;
  DbgBox("Unit " + std::to_string(instrumentID) + ", Channel " + std::to_string(channelNumber) +
         " : Status = " + std::to_string(ch->Status()));
  bool impedance = ch->StepNumberChange(stepNumber, stepRepeat, scheduleRepeat, now);
  if (CommsMode_ == 1 && impedance) {
    DbgBox("Current step (" + std::to_string(stepNumber) + ") is an impedance step. Add to FRA job queue");
    // The analyser number is the one bound to the channel. It is checked because FraAt is given it
    // as a slot, and an analyser with a blank name gets no job.
    int fra = ch->FraSystemNumber();
    if (fra < 0 || fra >= kFraSlots)
      DbgBox("StepNumberChange : FRA " + std::to_string(fra) + " is not in the hardware list; no job queued");
    else if (!TrimString(FraAt(fra).Name()).empty())
      FraAt(fra).AddJobToQueue(instrumentID, channelNumber);
  }
  DbgBox("Leaving StepChangeEvent");
  return true;
}

bool SystemClass::ChannelPause(int16_t instrumentID, int16_t channelNumber) {
  MainChannelClass* ch = SystemChannel(instrumentID, channelNumber, "ChannelPause");
  // Sets the flag alone; the channel's PauseTime and PausePeriod are not changed by this event.
  if (ch) ch->SetPaused(true);
  return ch != nullptr;
}

bool SystemClass::ChannelResume(int16_t instrumentID, int16_t channelNumber) {
  MainChannelClass* ch = SystemChannel(instrumentID, channelNumber, "ChannelResume");
  if (ch) ch->SetPaused(false);
  return ch != nullptr;
}

bool SystemClass::VoltageRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {
  DbgBox("ActiveX event : Voltage range change = " + std::to_string(rangeCode) + ", on unit " +
         std::to_string(instrumentID) + ", channel " + std::to_string(channelNumber));
  MainChannelClass* ch = SystemChannel(instrumentID, channelNumber, "VoltageRangeChange");
  if (ch) ch->SetVoltageRange(rangeCode);
  return ch != nullptr;
}

bool SystemClass::CurrentRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode) {
  MainChannelClass* ch = SystemChannel(instrumentID, channelNumber, "CurrentRangeChange");
  if (ch) ch->SetCurrentRange(rangeCode);
  return ch != nullptr;
}

// An empty result means the channel is not in the list, which differs from an outcome that asks
// for nothing.
std::optional<SafetyLimitOutcome> SystemClass::SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber,
                                                                   int16_t reasonCode) {
  MainChannelClass* ch = SystemChannel(instrumentID, channelNumber, "SafetyLimitExceeded");
  if (!ch) return std::nullopt;
  return ch->SafetyLimitExceeded(reasonCode, Prompt());
}

bool SystemClass::ChannelComplete(int16_t instrumentID, int16_t channelNumber) {
  MainChannelClass* ch = SystemChannel(instrumentID, channelNumber, "StatusChange");
  if (!ch) return false;
  // False here can also mean a channel that belongs to no run, besides one that is not in the
  // list.
  bool completed = ch->ChannelComplete();
  DbgBox(completed ? "ActiveX_RaiseStatusChange : Channel complete (Measuring)"
                   : "ActiveX_RaiseStatusChange : Channel complete (NOT Measuring)");
  return completed;
}

// Removes every job of the channel from every analyser's queue, duplicates included. It leaves the
// queues' job cursors moved.
void SystemClass::RemoveFraJobs(int16_t unit, int16_t channel) {
  for (int f = 0; f < kFraSlots; ++f) {
    FraClass& fra = FraAt(f);
    bool found = true;
    while (found) {
      found = false;
      // Removing a job changes the queue being walked, so the search starts again at 0 after each
      // removal and ends with a pass that finds nothing.
      for (int16_t j = 0; j < fra.NumberOfJobs(); ++j) {
        fra.SetJobQueueIndex(j);
        if (fra.JobUnit() == unit && fra.JobChannel() == channel) {
          fra.RemoveJob(j);
          found = true;
          break;
        }
      }
    }
  }
}

// Takes jobs from the front until none is left, asking for the count again after each removal.
void SystemClass::EmptyFraQueues() {
  for (int f = 0; f < kFraSlots; ++f) {
    FraClass& fra = FraAt(f);
    while (fra.NumberOfJobs() > 0) fra.RemoveJob(0);
  }
}
