/*
 * Carries out the hardware window's commands on the slots of the system object. A slot counts as
 * filled while its name is not blank, so removing an item means blanking its slot and counting the
 * names again. Removal and mode change make their checks and ask their questions before they blank
 * anything, and Get Info creates an instrument in the engine only when it is needed.
 * HardwareSession compares the list with an image taken when it was constructed, so it has to
 * exist before the commands run for their changes to be noticed at closing.
 */
#include "HardwareCommands.h"

#include <cstdio>
#include <ctime>
#include <functional>

#include "hardware/System.h"
#include "link/HardwareRegistry.h"
#include "platform/CurrentUi.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "shared/Temperature.h"
#include "shared/TextHelpers.h"

namespace hwedit {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

const std::string kCrLf2 = "\r\n\r\n";

bool Named(const hardware::ItemRecord& item) { return !TrimString(item.Name()).empty(); }

// The accessor comes in as a member pointer, so one loop serves all four kinds of item. Gaps
// between filled slots do no harm: names in slots 0 and 3 give 2.
template <class Item>
int16_t CountNamed(SystemClass& s, int slots, Item& (SystemClass::*at)(int)) {
  int16_t n = 0;
  for (int i = 0; i < slots; ++i)
    if (Named((s.*at)(i))) ++n;
  return n;
}

void Recount(SystemClass& s) {
  s.SetUnitCount(CountNamed(s, SystemClass::kUnitSlots, &SystemClass::UnitAt));
  s.SetFraCount(CountNamed(s, SystemClass::kFraSlots, &SystemClass::FraAt));
  s.SetTemperatureControllerCount(
      CountNamed(s, SystemClass::kTemperatureControllerSlots, &SystemClass::TemperatureControllerAt));
  s.SetPowerBoosterCount(CountNamed(s, SystemClass::kPowerBoosterSlots, &SystemClass::PowerBoosterAt));
}

// Blanks only what marks the slot as filled or in use; the other settings stay in it. The created
// mark is left to the callers.
template <class Item>
void Empty(Item& item) {
  item.SetName("");
  item.SetUniqueId("");
  item.SetInUse(false);
}

}  // namespace

// The first switch only gathers facts about the item. The slot is blanked after the confirmation,
// the in-use check and the engine's deletion have all passed, so a refusal at any of them leaves
// the item in the list.
bool RemoveItem(SystemClass& s, const std::string& key, HardwareEngine& engine, const HardwareEditorContext& c) {
  const ItemRef ref = ItemOfKey(key);
  if (ref.kind == ItemKind::None) return false;
  std::string description;
  bool inUse = false;
  bool created = false;
  switch (ref.kind) {
    case ItemKind::Unit: {
      UnitClass& u = s.UnitAt(ref.index);
      if (!Named(u)) return false;
      description = u.FullName(s.CommsMode());
      inUse = u.InUse();
      created = u.CreatedInActiveX();
      break;
    }
    case ItemKind::Fra: {
      FraClass& f = s.FraAt(ref.index);
      if (!Named(f)) return false;
      description = f.FullName(s.CommsMode());
      inUse = f.InUse();
      created = f.CreatedInActiveX();
      break;
    }
    case ItemKind::TemperatureController: {
      TemperatureControllerClass& t = s.TemperatureControllerAt(ref.index);
      if (!Named(t)) return false;
      // Set before the questions, so the index stays on this controller even when the removal is
      // then refused.
      s.SetTemperatureControllerIndex(static_cast<int16_t>(ref.index));
      description = t.FullName();
      inUse = t.InUse();
      break;
    }
    default: {
      PowerBoosterClass& b = s.PowerBoosterAt(ref.index);
      if (!Named(b)) return false;
      description = TrimString(b.Name()) + " (" + TrimString(b.Comment()) + ")";
      inUse = b.InUse();
      break;
    }
  }
  if (c.prompts.ConfirmHardwareRemoval &&
      c.ui.MsgBox("Are you sure you wish to remove this item?" + kCrLf2 + description, MsgButtons::YesNo,
                            MsgIcon::Question) != MsgResult::Yes)
    return false;
  if (inUse) {
    c.ui.MsgBox("This piece of hardware is currently in use!", MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  // The engine numbers units by slot and analysers by slot plus kFraIdOffset. For controllers and
  // boosters created is still false, so they skip this step.
  if (created && !DeleteFromEngine(c.ui, engine, static_cast<int16_t>(ref.kind == ItemKind::Fra ? ref.index + kFraIdOffset : ref.index),
                                    "it stays in the hardware list"))
    return false;
  switch (ref.kind) {
    case ItemKind::Unit:
      Empty(s.UnitAt(ref.index));
      s.UnitAt(ref.index).SetCreatedInActiveX(false);
      break;
    case ItemKind::Fra:
      Empty(s.FraAt(ref.index));
      s.FraAt(ref.index).SetCreatedInActiveX(false);
      break;
    case ItemKind::TemperatureController: Empty(s.TemperatureControllerAt(ref.index)); break;
    default: Empty(s.PowerBoosterAt(ref.index)); break;
  }
  Recount(s);
  return true;
}

bool ChangeCommsMode(SystemClass& s, int16_t newMode, HardwareEngine& engine, const HardwareEditorContext& c) {
  if (newMode == s.CommsMode()) return false;
  if (c.runs.RunningCount() != 0) {
    c.ui.MsgBox("The communications mode cannot be changed whilst experiments are running!", MsgButtons::OK,
                          MsgIcon::Exclamation);
    return false;
  }
  const bool toEthernet = newMode == 0;
  const std::string question = toEthernet
                                   ? "Warning! This will clear all existing GPIB hardware! Do you want to continue?"
                                   : "Warning! This will clear all existing Ethernet hardware! Do you want to continue?";
  if (c.ui.MsgBox(question, MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes) return false;
  // Every item to be removed is checked before any is: a change goes
  // through whole or not at all.
  auto unitGoes = [&](UnitClass& u) { return Named(u) && (!toEthernet || u.GpibAddress() <= 30); };
  // Going to Ethernet, a unit goes when its address is 30 or less and an analyser when its model
  // is 0 to 4; going to GPIB, every named one goes. A unit at address 12 is therefore removed in
  // both directions, one at 40 only on the way to GPIB.
  auto fraGoes = [&](FraClass& f) { return Named(f) && (!toEthernet || (f.Model() >= 0 && f.Model() <= 4)); };
  for (int i = 0; i < SystemClass::kUnitSlots; ++i) {
    UnitClass& u = s.UnitAt(i);
    if (unitGoes(u) && u.InUse()) {
      c.ui.MsgBox(u.FullName(s.CommsMode()) + " is currently in use!", MsgButtons::OK, MsgIcon::Critical);
      return false;
    }
  }
  for (int i = 0; i < SystemClass::kFraSlots; ++i) {
    FraClass& f = s.FraAt(i);
    if (fraGoes(f) && f.InUse()) {
      c.ui.MsgBox(f.FullName(s.CommsMode()) + " is currently in use!", MsgButtons::OK, MsgIcon::Critical);
      return false;
    }
  }
  for (int i = 0; i < SystemClass::kUnitSlots; ++i)
    if (unitGoes(s.UnitAt(i))) Empty(s.UnitAt(i));
  for (int i = 0; i < SystemClass::kFraSlots; ++i)
    if (fraGoes(s.FraAt(i))) Empty(s.FraAt(i));
  Recount(s);
  // A failure here is only traced, because the list has already been changed by now and the switch
  // is carried through.
  if (!engine.AbortDataTransfer()) DbgBox("DoAbortDataTransfer Error : the engine did not stop every transfer");
  // Covers every slot, including items that were kept, so that Get Info creates them in the engine
  // again when next asked.
  for (int i = 0; i < SystemClass::kUnitSlots; ++i) s.UnitAt(i).SetCreatedInActiveX(false);
  for (int i = 0; i < SystemClass::kFraSlots; ++i) s.FraAt(i).SetCreatedInActiveX(false);
  // Stored last: the in-use messages above still name the items by the old mode.
  s.SetCommsMode(newMode);
  return true;
}

std::string GetOptionCardString(const std::string& sOptions) {
  const std::string t = TrimString(sOptions);
  if (t.empty()) return "<Not known>";
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  // The whole text must be a number that fits 16 bits, so "12a" and "40000" both count as not
  // known.
  if (*end != '\0' || v < -32768 || v > 32767) return "<Not known>";
  // Bit 0 stands for the temperature card and decides first: any even value ends here, whatever
  // its other bits.
  if ((v & 1) == 0) return "No option cards fitted";
  std::string text = "Temperature option card fitted";
  if (v & 32) return text + ", 4 voltage option cards fitted";
  // Both bits have to be tested before either alone. 25 is 16 + 8 + 1 and gives 3 cards; with the
  // test for 16 first it would give 2.
  if ((v & 24) == 24) return text + ", 3 voltage option cards fitted";
  if (v & 16) return text + ", 2 voltage option cards fitted";
  if (v & 8) return text + ", 1 voltage option card fitted";
  return text + ", no voltage option cards fitted";
}

// The fields sit at fixed positions. For model 3, "12-98-AB" gives week 12, year 1998 and place
// AB; for the other models the same year and place come from "98-AB".
std::optional<FraCalibration> ParseFraCalibration(int16_t model, const std::string& response) {
  FraCalibration c;
  std::string year;
  // substr throws when the start lies past the end, so a short response gives empty parts instead.
  auto part = [&](size_t from, size_t n) { return from < response.size() ? response.substr(from, n) : std::string(); };
  if (model == 3) {
    c.week = part(0, 2);
    year = part(3, 2);
    c.place = part(6, std::string::npos);
  } else {
    c.week = "?";
    year = part(0, 2);
    c.place = part(3, std::string::npos);
  }
  c.place = TrimString(c.place);
  if (year.empty()) return std::nullopt;
  // With digits only, and two at most, stoi below cannot throw.
  for (char ch : year)
    if (ch < '0' || ch > '9') return std::nullopt;
  const int y = std::stoi(year);
  // Two-digit years turn at 50: 51 becomes 1951, 50 becomes 2050 and 07 becomes 2007.
  c.year = y > 50 ? 1900 + y : 2000 + y;
  return c;
}

namespace {

// The engine's calibration date ("2023-03-14 12:00:00", or the date part
// alone) in the long form "14 March 2023"; nothing when it is no date.
std::optional<std::string> LongDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  // Scanning stops after the third number, so a time behind the date is ignored.
  if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
    return std::nullopt;
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 2023-03 is stored as 123 and 2.
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  char buf[64];
  if (std::strftime(buf, sizeof buf, "%d %B %Y", &tm) == 0) return std::nullopt;
  return std::string(buf);
}

// A reply that is too short or has no readable date throws before anything is shown; GetInfo turns
// that into its error message.
void ShowInformation(platform::Ui& ui, const std::string& uniqueId, const std::vector<std::string>& info, bool unit) {
  auto at = [&](size_t i) { return i < info.size() ? info[i] : std::string(); };
  if (info.size() < 6) throw std::runtime_error("no information");
  const auto date = LongDate(at(3));
  if (!date) throw std::runtime_error("no calibration date");
  std::string text = "Information for unit '" + TrimString(uniqueId) + "'\r\n\r\n";
  text += "ID : " + at(0) + "\r\n";
  text += "Firmware version : " + at(1) + "\r\n";
  text += "Hardware options : " + (unit ? GetOptionCardString(at(4)) : at(4)) + "\r\n";
  text += "Hardware status : " + at(5) + "\r\n";
  // Six entries are enough to get this far, so an analyser's slot number may be blank.
  if (!unit) text += "Slot number : " + at(6) + "\r\n";
  text += "Calibration info : Date : " + *date + ", Place : " + DecipherCalPlaceCode(at(2));
  ui.MsgBox(text, MsgButtons::OK, MsgIcon::Information);
}

void ConnectError(platform::Ui& ui) {
  ui.MsgBox("An error occurred whilst connecting to the instrument", MsgButtons::OK, MsgIcon::Critical);
}
void InformationError(platform::Ui& ui) {
  ui.MsgBox("An error occurred whilst retrieving the instrument information", MsgButtons::OK,
                        MsgIcon::Critical);
}

// Each step that fails shows its own message and ends the command. An analyser already marked as
// initialised is not set up again.
void GpibFraCalibration(platform::Ui& ui, SystemClass& s, int slot, FraGpibService& gpib) {
  FraClass& f = s.FraAt(slot);
  if (!f.Initialised() && !gpib.FraInitialise(static_cast<int16_t>(slot))) {
    ui.MsgBox("An error occured whilst trying to initialise the FRA", MsgButtons::OK,
                          MsgIcon::Exclamation);
    return;
  }
  if (f.Model() < 2 || f.Model() > 4) {
    ui.MsgBox("No calibration information available for this FRA type", MsgButtons::OK,
                          MsgIcon::Information);
    return;
  }
  const std::string response = gpib.FraGetCal(static_cast<int16_t>(slot));
  DbgBox("Cal place/data response : " + response);
  if (response.empty()) {
    ui.MsgBox("The calibration information could not be retrieved for this FRA", MsgButtons::OK,
                          MsgIcon::Exclamation);
    return;
  }
  const auto cal = ParseFraCalibration(f.Model(), response);
  if (!cal) return ConnectError(ui);
  DbgBox("FRA year of cal = " + std::to_string(cal->year));
  ui.MsgBox("Calibration information for FRA on card " + std::to_string(f.CardNumber()) + ", address " +
                            std::to_string(f.GpibAddress()) + "\r\n\r\nWeek : " + cal->week +
                            "\r\nYear : " + std::to_string(cal->year) + "\r\nPlace : " + DecipherCalPlaceCode(cal->place),
                        MsgButtons::OK, MsgIcon::Information);
}

}  // namespace

void GetInfo(SystemClass& s, const std::string& key, HardwareEngine& engine, const HardwareEditorContext& c) {
  platform::BusyCursor busy;
  const ItemRef ref = ItemOfKey(key);
  if (ref.kind == ItemKind::TemperatureController || ref.kind == ItemKind::PowerBooster) {
    c.ui.MsgBox("No calibration information available for this device", MsgButtons::OK,
                          MsgIcon::Information);
    return;
  }
  if (ref.kind == ItemKind::None) return;
  const bool unit = ref.kind == ItemKind::Unit;
  // The cast gives both branches the shared base type, so the name and identity are read the same
  // way for units and analysers.
  hardware::InstrumentRecord& item =
      unit ? static_cast<hardware::InstrumentRecord&>(s.UnitAt(ref.index)) : s.FraAt(ref.index);
  if (!Named(item)) return;
  const int16_t id = static_cast<int16_t>(unit ? ref.index : ref.index + kFraIdOffset);
  HardwareRegistry where(s);
  try {
    if (!where.CreatedInActiveX(id)) {
      // The mark is set only after this call returns. When it throws, the instrument stays
      // unmarked and the next Get Info tries again.
      engine.CreateInstrument(id, where.Address(id));
      where.SetCreatedInActiveX(id, true);
    }
  } catch (const std::exception& e) {
    DbgBox(std::string("Get Info : ") + e.what());
    return ConnectError(c.ui);
  }
  // In GPIB mode the calibration record is read from the analyser itself, not through the engine's
  // information call.
  if (!unit && s.CommsMode() == 1) return GpibFraCalibration(c.ui, s, ref.index, c.fraGpib());
  try {
    ShowInformation(c.ui, item.UniqueId(), engine.GetInstrumentInfo(id), unit);
  } catch (const std::exception& e) {
    DbgBox(std::string("Get Info : ") + e.what());
    InformationError(c.ui);
  }
}

// When no image can be taken, opened_ stays empty and Changed answers true, so closing offers to
// save rather than dropping edits unnoticed.
HardwareSession::HardwareSession(platform::Ui& ui, SystemClass& system) : ui_(ui), system_(system) {
  try {
    opened_ = system_.ListImage();
  } catch (const std::exception& e) {
    DbgBox(std::string("The hardware list could not be compared : ") + e.what());
  }
}

bool HardwareSession::Changed() {
  if (!opened_) return true;
  try {
    return system_.ListImage() != *opened_;
  } catch (const std::exception&) {
    return true;
  }
}

// Cancel in the first question is the one answer that keeps the window open. No, or Cancel after a
// failed save, lets it close with hardware.cfg not saved.
bool HardwareSession::Close() {
  if (!Changed()) return true;
  if (system_.KeepsUnreadFileAside()) {
    const MsgResult answer = ui_.MsgBox(
        "The hardware list file found when the program started could not be read. Saving the hardware list keeps "
        "that file beside the new one under another name." + kCrLf2 + "Save the hardware list now?",
        MsgButtons::YesNoCancel, MsgIcon::Question);
    if (answer == MsgResult::Cancel) return false;
    if (answer == MsgResult::No) return true;
  }
  while (!system_.Save()) {
    if (ui_.MsgBox("The hardware list has not been saved." + kCrLf2 +
                                  "Retry to save it again, or Cancel to close the window without saving it.",
                              MsgButtons::RetryCancel, MsgIcon::Exclamation) != MsgResult::Retry)
      return true;
  }
  // The saved list becomes the new basis for comparison, so a second Close without further edits
  // does nothing.
  opened_ = system_.ListImage();
  return true;
}

}  // namespace hwedit
