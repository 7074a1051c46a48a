/*
 * Decides whether an experiment may start, checking its records, then the instruments, then the
 * data files, and stopping at the first refusal. Small parsing helpers turn instrument replies
 * into numbers, and a pure comparison of option cards returns its diagnostics and message boxes as
 * data, which the check class then shows. That class lives for one call and holds references to
 * the run, its experiment and the hardware list. Order matters inside it: the count of scheduled
 * channels is stored in the units first, because later steps use it to pick the units that take
 * part. The map check comes before the steps that use mapped slots as hardware-list indexes and
 * instrument ids.
 */
#include "run/Validation.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "datafiles/DataFileCodes.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "hardware/System.h"
#include "link/GpibFunctions.h"
#include "platform/DialogTypes.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/binio.h"
#include "platform/Ui.h"
#include "run/ScheduleLoading.h"
#include "run/frmExpRunning.h"
#include "shared/DataFolder.h"
#include "shared/DbgTrace.h"
#include "shared/DialogPaths.h"
#include "shared/FileOptions.h"
#include "shared/Folders.h"
#include "shared/InstrumentCommand.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "shared/StoredNames.h"
#include "shared/TextHelpers.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace run {

namespace {

// A decimal number making up the whole text (blanks around it allowed).
std::optional<int> WholeNumber(const std::string& text) {
  std::string t = TrimString(text);
  if (t.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Three refusals meet here: no digits or a value too large for int (ec), trailing characters
  // (end), and a negative number. "3a" stops at the "a" and "-3" parses but is below zero, so both
  // give nothing. "+5" fails as well, because from_chars accepts no plus sign.
  if (ec != std::errc() || end != t.data() + t.size() || value < 0) return std::nullopt;
  return value;
}

std::string Dec(int v) { return std::to_string(v); }

}  // namespace

std::optional<int> FirmwareMajorVersion(const std::string& data) {
  constexpr size_t kMajorAt = 12;  // the 13th character
  if (data.size() <= kMajorAt) return std::nullopt;
  // The search starts at the 13th character, so an earlier dot is ignored. With twelve leading
  // characters followed by "12.3", the dot is at index 14 and the text between is "12". A dot
  // right at index 12 leaves an empty text, which WholeNumber refuses.
  size_t dot = data.find('.', kMajorAt);
  if (dot == std::string::npos) return std::nullopt;
  return WholeNumber(data.substr(kMajorAt, dot - kMajorAt));
}

std::optional<int> HardwareFlags(const std::string& reply) {
  constexpr size_t kFlagsAt = 5;  // the sixth character
  // The offset counts from the start of the whole reply, not from its data part, so callers must
  // pass the reply uncut. The size test also keeps substr from throwing on a short reply.
  if (reply.size() <= kFlagsAt) return std::nullopt;
  return WholeNumber(reply.substr(kFlagsAt));
}

// Pure function: it shows nothing and changes no record. The caller plays back the traces and
// boxes and stores the returned code, which starts as the recorded one and changes only through
// the fewer helper below.
OptionCardCheck ReconcileOptionCards(int16_t optionCard, int flags, const std::string& name, int16_t card,
                                     int16_t address) {
  OptionCardCheck out;
  out.optionCard = optionCard;
  const std::string where = name + " on card " + Dec(card) + ", address " + Dec(address);
  const std::string missing = "Galvora could not find the optional channel card for " + where;

  // Bit 0 is judged apart from the voltage cards. A recorded code above 0 expects this card, so
  // its absence is worth a box; with code 0 the absence is only traced.
  if (flags & 1) {
    out.traces.push_back("Optional temperature card found");
    if (optionCard > 0) out.traces.push_back("Optional channel card for " + where + " found");
  } else {
    out.traces.push_back("Optional temperature card not fitted");
    if (optionCard > 0) out.boxes.push_back({MsgIcon::Exclamation, missing});
  }

  // The mask keeps bits 3 to 5 and the division moves them down, giving 0 to 7. Flags of 25
  // (binary 011001) mean the temperature card is present and 24 / 8 = 3 voltage cards are.
  const int n = (flags & 0x38) / 8;
  if (n == 0) {
    out.traces.push_back("Optional voltage cards not fitted");
    // Codes 0 and 1 expect no voltage cards, so only higher codes complain. The early return
    // leaves the recorded code as it was: finding no cards at all does not lower it.
    if (optionCard > 1) out.boxes.push_back({MsgIcon::Exclamation, missing});
    return out;
  }
  out.traces.push_back(Dec(n) + " optional voltage cards found");
  // Extra cards are only reported; the recorded code stays.
  auto more = [&](const char* channels) {
    out.boxes.push_back(
        {MsgIcon::Information, std::string("Galvora has found more than ") + channels + " optional voltage channels for " + where});
  };
  // Missing cards are reported and the code is replaced, so that the record matches what the unit
  // has.
  auto fewer = [&](const char* channels, int16_t code) {
    out.boxes.push_back(
        {MsgIcon::Exclamation, std::string("Galvora has not found ") + channels + " optional voltage channels for " + where});
    out.optionCard = code;
  };
  // The codes do not rise with the number of cards: 4 stands for one card (4 channels), 2 for two
  // (8), 5 for three (12) and 3 for four (16). Comparing codes by size therefore says nothing
  // about channels. An unlisted code passes through unchanged.
  switch (optionCard) {
    case 0:
    case 1:
      out.traces.push_back("Optional voltage channel card(s) for " + where + " found");
      break;
    case 2:
      if (n > 2) more("8");
      else if (n < 2) fewer("8", 4);
      break;
    case 3:
      // Picks the code of the cards really found. With code 3 recorded, three cards give 5, two
      // give 2 and one gives 4; zero cards has already returned above.
      if (n < 4) fewer("16", n == 3 ? 5 : n == 2 ? 2 : 4);
      break;
    case 4:
      if (n > 1) more("4");
      break;
    case 5:
      // With code 5 recorded, four or more cards bring the note, exactly three pass silently, two
      // lower the code to 2 and one lowers it to 4.
      if (n > 3) more("12");
      else if (n < 3) fewer("12", n == 2 ? 2 : 4);
      break;
    default:
      break;
  }
  return out;
}

}  // namespace run

// ---- The run's validation ------------------------------------------------------

namespace {

// The map's answer for a hardware-list unit that has no counterpart in the experiment. It must be
// tested before the result is used as an index.
constexpr int kNoneSlot = run::UnitMap::kNone;

// A slot counts as used when its name holds more than blanks; every slot loop below relies on this
// to skip empty slots.
bool Named(const std::string& name) { return !TrimString(name).empty(); }

// Needed again because the earlier helper of this name sits in an unnamed namespace inside run,
// which lookup from here does not reach.
std::string Dec(int v) { return std::to_string(v); }

// Analysers share the id range of the command path with units, so their hardware-list slot is
// shifted by 100: slot 2 becomes instrument 102, while unit slot 2 stays 2.
constexpr int16_t kFirstAnalyserId = 100;
// This value and the next stand in the same field as a unit's slot number, so both must be ruled
// out before that field is used as an index.
constexpr int16_t kAssignedToAll = -1;
constexpr int16_t kNotAssigned = 1000;

class ExperimentCheck {
 public:
  explicit ExperimentCheck(frmExpRunning& run)
      : run_(run),
        context_(run.Context()),
        exp_(run.ExperimentBeingRun()),
        sys_(context_.system),
        gpib_(sys_.CommsMode() == 1) {}

  // The run's maps were built once the experiment took over the hardware
  // list's current values.
  bool Run() {
    // Records only, no instrument traffic yet. UnitsAndSchedules must run first because
    // UnitsListed asks TakesPart, which reads the counts it stores.
    if (!UnitsAndSchedules() || !UnitsListed() || !ChannelsFree()) return false;
    // Over GPIB, silent equipment is found here, so the user gets its address before any
    // instrument is created.
    if (gpib_ && !CheckListeners()) return false;
    if (!CreateUnits() || !CreateAnalysers() || !Identify() || !OneAnalyserForAll()) return false;
    // A warning, not a refusal: the start goes on after OK. One enabled voltage or current limit
    // is enough to suppress it; temperature limits do not count, and calibration runs are never
    // asked.
    if (!exp_.SafetyVoltageUpperEnabled() && !exp_.SafetyVoltageLowerEnabled() &&
        !exp_.SafetyCurrentUpperEnabled() && !exp_.SafetyCurrentLowerEnabled() &&
        !context_.runs.CalibrationRunInProgress)
      context_.ui().MsgBox(
          "You have not set any safety limits for this experiment!\r\n\r\n"
          "This could be dangerous. It is strongly recommended to enable the safety limits.",
          MsgButtons::OK, MsgIcon::Exclamation);
    TemperatureCardNote();
    // Another run may have taken a channel while a box or the data-file
    // question was open: the channels are checked again before the run
    // goes on to make its files.
    return DataFilesSettled() && ChannelsFree();
  }

  // Still free to make the run's files: its channels, and every file of
  // the run as the data-file step checks them.
  bool StillFree() { return ChannelsFree() && !run::RunFilesRefused(exp_, DataFileContextOfRun()); }

 private:
  // At least one unit, and at least one channel with a schedule; each
  // unit counts its channels with schedules.
  bool UnitsAndSchedules() {
    int units = 0;
    for (int u = 0; u < SystemClass::kUnitSlots; ++u)
      if (Named(exp_.UnitAt(u).Name())) ++units;
    if (units == 0) {
      context_.ui().MsgBox("You have not added any battery test units to your experiment", MsgButtons::OK,
                           MsgIcon::Exclamation);
      return false;
    }
    int channels = 0;
    for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
      UnitClass& unit = exp_.UnitAt(u);
      int16_t n = 0;
      for (int c = 0; c < UnitClass::kMainChannels; ++c)
        if (unit.MainChannelAt(c).Configured()) ++n;
      // Stored for every slot, zero included, so a count left from an earlier check cannot make a
      // unit take part.
      unit.SetNumberOfChannelsWithSchedules(n);
      channels += n;
    }
    if (channels == 0) {
      context_.ui().MsgBox("You have not assigned any schedules to the channels in your experiment", MsgButtons::OK,
                           MsgIcon::Exclamation);
      return false;
    }
    return true;
  }

  // Every unit the run reaches must be a unit of the hardware list.
  bool UnitsListed() {
    const run::RunMaps& maps = run_.Maps();
    for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
      // A named unit without schedules may be absent from the hardware list, since the run never
      // reaches it. Once this loop has passed, later steps use maps.units.System(u) for
      // participating units without testing it again.
      if (!TakesPart(u) || maps.units.Mapped(u)) continue;
      UnitClass& unit = exp_.UnitAt(u);
      DbgBox("Unit " + Dec(u + 1) + " : no unit of the hardware list has the ID '" + TrimString(unit.UniqueId()) +
             "'");
      context_.ui().MsgBox("Galvora could not find " + TrimString(unit.Name()) +
                               " (ID: " + TrimString(unit.UniqueId()) + ") in the system hardware list." + "\r\n\r\n" +
                               "Add the unit to the hardware list, or choose a unit of the hardware list in the "
                               "experiment, then try again.",
                           MsgButtons::OK, MsgIcon::Exclamation);
      return false;
    }
    return true;
  }

  bool ChannelsFree() {
    // The result is the list of clashing channels as text ready for the box; empty means none. The
    // answer holds only for the moment it is asked, which is why several points of the start ask
    // again.
    std::string clashes = CheckForChannelClashes(exp_, sys_);
    if (clashes.empty()) return true;
    context_.ui().MsgBox(
        "This experiment cannot be started, because the following channels are already in use...\r\n\r\n" + clashes +
            "\r\nPlease wait for these channels to become available, then try again.",
        MsgButtons::OK, MsgIcon::Critical, "Experiment Start Failed");
    return false;
  }

  bool OneAnalyserForAll() {
    int forAll = 0;
    for (int f = 0; f < SystemClass::kFraSlots; ++f) {
      FraClass& fra = exp_.FraAt(f);
      // The name test matters: an empty slot whose field happens to hold -1 must not count. One
      // such analyser is allowed, two refuse the start in either communications mode.
      if (Named(fra.Name()) && fra.AssignedToUnit() == kAssignedToAll) ++forAll;
    }
    if (forAll < 2) return true;
    context_.ui().MsgBox(
        "This experiment has more than 1 FRA assigned to all units. Only 1 FRA can be used with all units.",
        MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }

  // The data file names, asked for or numbered as the options say; a file
  // another run records into is never taken.
  bool DataFilesSettled() {
    const run::DataFileContext ctx = DataFileContextOfRun();
    run::DataFileOutcome files = run::SettleDataFiles(exp_, ctx);
    // The chosen name is kept in the project even when the step ends in a refusal. A calibration
    // run leaves the project's default untouched.
    if (files.chosen && !ctx.calibrationRun) context_.project.SetDataDefaultFileName(*files.chosen);
    return files.ok;
  }

  // Both the settling step and the last check before the files are made get their context here, so
  // they judge files by the same rules. It is rebuilt each time to pick up current options.
  run::DataFileContext DataFileContextOfRun() {
    run::DataFileContext ctx;
    ctx.seqFileNaming = context_.files.SeqFileNaming;
    ctx.warnOverwrite = context_.prompts.WarnDataFileOverwrite;
    ctx.calibrationRun = context_.runs.CalibrationRunInProgress;
    ctx.dataDefaultFileName = context_.project.DataDefaultFileName();
    ctx.dataFolder = &context_.dataFolder;
    ctx.dataFolderOption = context_.files.DataFolder;
    // Another start still in its checks counts too: it may be about to
    // record into the file it has settled. So does a file the engine
    // writes, or one waiting for the disk after its run.
    ctx.recordedByRun = [own = run_.MySlotNumber(), &runs = context_.runs,
                         hooks = context_.dataFileHooks](const std::string& path) {
      return run::RecordedByAnotherRun(runs, hooks, own, path);
    };
    // This callback and the next capture the check object itself, so the context must not be used
    // after the check has ended.
    ctx.storable = [this](const std::string& path) { return context_.project.CanStoreFileName(path, kNameNotChosen); };
    ctx.saveExperiment = [this] { exp_.Save(context_.ui(), TrimString(exp_.LastSaveLocation())); };
    ctx.ui = context_.ui;
    ctx.fraFile = FraFileOfRun();
    return ctx;
  }

  // Where the run records impedance points: the engine makes the .fra
  // beside the .dat for impedance steps over Ethernet; in GPIB mode the
  // program makes the experiment's FraFile when the run uses an analyser.
  run::DataFileContext::FraFile FraFileOfRun() {
    using FraFile = run::DataFileContext::FraFile;
    if (gpib_) {
      // One named analyser anywhere in the experiment is enough in GPIB mode; whether the
      // schedules hold impedance steps is not looked at.
      for (int f = 0; f < SystemClass::kFraSlots; ++f)
        if (Named(exp_.FraAt(f).Name())) return FraFile::ExperimentFraFile;
      return FraFile::None;
    }
    for (int u = 0; u < SystemClass::kUnitSlots; ++u)
      for (int c = 0; c < UnitClass::kMainChannels; ++c)
        if (exp_.UnitAt(u).MainChannelAt(c).HasImpedanceSteps()) return FraFile::BesideDataFile;
    return FraFile::None;
  }

  // Valid only after UnitsAndSchedules has stored the counts; before that it would judge by
  // whatever count the unit carried.
  bool TakesPart(int u) {
    UnitClass& unit = exp_.UnitAt(u);
    return Named(unit.Name()) && unit.NumberOfChannelsWithSchedules() > 0;
  }

  // A board opened once stays open for the session's life.
  bool Listening(int16_t board, int16_t address, const char* what) {
    // The board number comes from a record and is used as an array index, so it is bounded first;
    // a bad one gets the same message as a board that fails to open.
    if (board < 0 || board >= static_cast<int>(context_.gpibBoards.size())) {
      context_.ui().MsgBox("GPIB board " + Dec(board) + " could not be initialised", MsgButtons::OK, MsgIcon::Critical);
      return false;
    }
    // A reference into the session's handles, so opening the board here is remembered for later
    // units and later runs. A failed opening leaves 0, and the next request tries again.
    int16_t& handle = context_.gpibBoards[static_cast<size_t>(board)];
    if (handle == 0) {
      handle = GpibFunctions::GpibInitialiseBoard(context_.Gpib(), board);
      if (handle == 0) {
        context_.ui().MsgBox("GPIB board " + Dec(board) + " could not be initialised", MsgButtons::OK,
                             MsgIcon::Critical);
        return false;
      }
    }
    if (!GpibFunctions::GpibIsListening(context_.Gpib(), handle, address)) {
      context_.ui().MsgBox(std::string("No ") + what + " listener found at address " + Dec(address) +
                               "\r\n\r\nPlease check connections and make sure the equipment is switched on",
                           MsgButtons::OK, MsgIcon::Exclamation);
      return false;
    }
    return true;
  }

  bool CheckListeners() {
    for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
      if (!TakesPart(u)) continue;
      UnitClass& unit = exp_.UnitAt(u);
      if (!Listening(unit.CardNumber(), unit.GpibAddress(), "7350")) return false;
    }
    for (int f = 0; f < SystemClass::kFraSlots; ++f) {
      // Analysers have no schedule count, so every named one must answer, unlike units, which are
      // asked only when they take part.
      FraClass& fra = exp_.FraAt(f);
      if (!Named(fra.Name())) continue;
      if (!Listening(fra.CardNumber(), fra.GpibAddress(), "FRA")) return false;
    }
    return true;
  }

  // Creates the instrument as the command path would on its first command:
  // at the address the hardware list gives (a unit's own port included).
  void Create(int16_t id) {
    if (!instrumentRegistry(context_.commands) || !commandEngine(context_.commands))
      throw platform::AppError(91, "The communications ActiveX is not loaded");
    CreateInstrumentOnce(context_.commands, id);
  }

  // Turns an exception from the creation into a refusal: the cause goes to the trace, while the
  // user sees only the instrument's name.
  bool CreateOrReport(int16_t id, const std::string& fullName) {
    try {
      Create(id);
      return true;
    } catch (const std::exception& e) {
      DbgBox("CreateInstrument " + Dec(id) + " failed : " + e.what());
      context_.ui().MsgBox("An error occurred whilst trying to initialise " + fullName, MsgButtons::OK,
                           MsgIcon::Critical);
      return false;
    }
  }

  bool CreateUnits() {
    for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
      if (!TakesPart(u)) continue;
      // Experiment slots and hardware-list slots differ: experiment unit 0 mapped to hardware unit
      // 3 is created as instrument 3. Commands must use that same id.
      const int k = run_.Maps().units.System(u);
      if (!CreateOrReport(static_cast<int16_t>(k), sys_.UnitAt(k).FullName(sys_.CommsMode()))) return false;
    }
    return true;
  }

  // In Ethernet mode an analyser joins the engine only for the impedance
  // steps of the one channel its hardware-list record serves.
  bool NeededOverEthernet(FraClass& systemFra) {
    const int16_t unit = systemFra.AssignedToUnit();
    const int16_t channel = systemFra.AssignedToMainChannel();
    // Both special assignments and a channel outside the range stop here, before either value is
    // used to look anything up.
    if (unit == kNotAssigned || unit == kAssignedToAll || channel < 0 || channel >= UnitClass::kMainChannels)
      return false;
    // The assignment is a hardware-list slot, so it is mapped back to the experiment. An analyser
    // serving hardware unit 3, channel 0, is needed only if that unit is in the experiment, say as
    // unit 1, and channel 0 there has impedance steps.
    const int u = run_.Maps().units.Experiment(unit);
    return u != kNoneSlot && exp_.UnitAt(u).MainChannelAt(channel).HasImpedanceSteps();
  }

  bool CreateAnalysers() {
    const run::FraMap& fras = run_.Maps().fras;
    for (int f = 0; f < SystemClass::kFraSlots; ++f) {
      FraClass& fra = exp_.FraAt(f);
      if (!Named(fra.Name())) continue;
      if (!fras.Mapped(f)) {
        // Over Ethernet an analyser unknown to the hardware list is skipped; in GPIB mode it ends
        // the start.
        if (!gpib_) continue;  // the engine map leaves it out too
        context_.ui().MsgBox("Galvora could not find the FRA " + TrimString(fra.Name()) +
                                 " (ID: " + TrimString(fra.UniqueId()) + ") in the system hardware list.",
                             MsgButtons::OK, MsgIcon::Exclamation);
        return false;
      }
      const int g = fras.System(f);
      FraClass& systemFra = sys_.FraAt(g);
      if (!gpib_ && !NeededOverEthernet(systemFra)) continue;
      if (!CreateOrReport(static_cast<int16_t>(g + kFirstAnalyserId), systemFra.FullName(sys_.CommsMode()))) return false;
    }
    return true;
  }

  // Sends one identification command; the reply's data is the reply from
  // its fourth character on.
  bool Ask(const std::string& command, int16_t id, std::string& reply) {
    std::string error;
    return SendInstrumentCommand(context_.commands, command, reply, id, &error);
  }
  // Replies of three characters or fewer give an empty text instead of letting substr throw on a
  // short one.
  static std::string DataOf(const std::string& reply) { return reply.size() > 3 ? reply.substr(3) : std::string(); }

  // Asks each participating unit in turn and writes what it learns, the firmware flag and the
  // option code, into the experiment's own unit record. A refusal at a later unit leaves the
  // earlier units' records already updated.
  bool Identify() {
    for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
      if (!TakesPart(u)) continue;
      UnitClass& unit = exp_.UnitAt(u);
      const int16_t id = static_cast<int16_t>(run_.Maps().units.System(u));
      const std::string n = "Unit " + Dec(u + 1) + " : ";
      std::string reply;
      // Only the success of this command counts; its reply is overwritten by the next one.
      if (!Ask("CH0;", id, reply)) return false;

      if (!Ask("ID;", id, reply)) return false;
      std::string data = DataOf(reply);
      // Only the first four characters are compared, so text after the model number does not
      // matter. Shorter data simply fails to match.
      std::string model = data.substr(0, 4);
      if (model != "7350" && model != "7360") {
        DbgBox(n + "ID did not return 7350 or 7360, it returned '" + data + "'");
        context_.ui().MsgBox("Galvora could not identify " + TrimString(unit.Name()) + " on card " +
                                 Dec(unit.CardNumber()) + ", address " + Dec(unit.GpibAddress()),
                             MsgButtons::OK, MsgIcon::Exclamation);
        return false;
      }
      DbgBox(n + model + " successfully identified");

      if (!Ask("HS;", id, reply)) return false;
      DbgBox(n + "Hardware Status '" + DataOf(reply) + "'");

      if (!Ask("VN;", id, reply)) return false;
      data = DataOf(reply);
      DbgBox(n + "Firmware version '" + data + "'");
      std::optional<int> major = run::FirmwareMajorVersion(data);
      if (!major) DbgBox(n + "Firmware version not understood : taken as before version 2");
      // The flag follows the version alone, not the model read above: a 7350 reporting major
      // version 2 sets it too. An unreadable version clears it.
      unit.SetFirmware7360(major && *major >= 2);

      if (!Ask("HW;", id, reply)) return false;
      const std::string flagsText = reply.size() > 5 ? reply.substr(5) : std::string();
      DbgBox(n + "Hardware flags are '" + flagsText + "'");
      std::optional<int> flags = run::HardwareFlags(reply);
      if (!flags) DbgBox(n + "Hardware flags not understood : taken as 0");
      // Unreadable flags count as 0, that is, no cards fitted. A unit with a recorded option code
      // then brings up the missing-card box but keeps its code, and the start goes on.
      run::OptionCardCheck cards = run::ReconcileOptionCards(unit.OptionCard(), flags.value_or(0),
                                                             TrimString(unit.Name()), unit.CardNumber(),
                                                             unit.GpibAddress());
      for (const std::string& line : cards.traces) DbgBox(line);
      for (const run::CardBox& box : cards.boxes) context_.ui().MsgBox(box.text, MsgButtons::OK, box.icon);
      unit.SetOptionCard(cards.optionCard);
    }
    return true;
  }

  // Temperature limits are read through a unit's auxiliary temperature
  // card: a note when a unit of the run has none.
  void TemperatureCardNote() {
    // This step never refuses the start. It goes by the recorded option code, not by the reported
    // flags, and stops at the first unit with code 0, so the user sees the note once however many
    // units lack the card.
    if (!exp_.SafetyTemperatureUpperEnabled() && !exp_.SafetyTemperatureLowerEnabled()) return;
    for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
      if (TakesPart(u) && exp_.UnitAt(u).OptionCard() == 0) {
        context_.ui().MsgBox(
            "The temperature safety limits that you have configured require an auxiliary temperature card to be "
            "fitted",
            MsgButtons::OK, MsgIcon::Information);
        return;
      }
    }
  }

  // The order of these members matters: they are initialised as declared, and sys_ is taken from
  // context_, then gpib_ from sys_. The references are not owned and must outlive the check.
  frmExpRunning& run_;
  const run::RunContext& context_;
  ExperimentClass& exp_;
  SystemClass& sys_;
  // Read once at construction, so the communications mode cannot change halfway through a check.
  const bool gpib_;
};

}  // namespace

bool ValidateExperiment(frmExpRunning& run) { return ExperimentCheck(run).Run(); }

// Builds a fresh check and asks only about channels and files. No instrument is contacted again,
// and the unit counts are not needed on this path.
bool CheckBeforeRunFiles(frmExpRunning& run) { return ExperimentCheck(run).StillFree(); }
