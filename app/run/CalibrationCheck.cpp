/*
 * Gets calibration tables ready for each unit of a run and hands them to the engine. The
 * experiment's units are first turned into system list indexes, and those indexes address both the
 * hardware list and the shared CalibrationState. For each unit, table 0 decides the path: tables
 * already present are reused, a calibrated unit has its channel tables read, and otherwise
 * defaults are filled in. Failures along the way are shown or traced and the work carries on, so
 * every path ends with the tables being sent.
 */
#include "run/CalibrationCheck.h"

#include <string>

#include "caltables/CalTableFiles.h"
#include "caltables/CaliFunc.h"
#include "caltables/CalibrationState.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "run/UnitMap.h"
#include "run/frmExpRunning.h"
#include "shared/DbgTrace.h"
#include "shared/Diagnostics.h"
#include "shared/Format.h"
#include "shared/InstrumentOptions.h"
#include "shared/PromptOptions.h"
#include "shared/TextHelpers.h"
#include "platform/Clock.h"

namespace run {
namespace {

void Progress(const RunContext& context, float percent) { SetProgressMeter(context.ui(), percent); }

void Warn(platform::Ui& ui, const std::string& text) {
  ui.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

// Reads one table into the PC copy. False when it could not be read: the
// record then holds what it held before.
template <class R>
bool Fetch(platform::Ui& ui, CommandHost& commands, int table, R& rec, int16_t u) {
  // Any result but Ok counts as a failure; a refused channel selection is only singled out in the
  // trace.
  const CalTransfer r = ReadCalTable(ui, commands, table, rec, u);
  if (r == CalTransfer::SelectRefused) DbgBox("CHx failed");
  return r == CalTransfer::Ok;
}

// A channel table of the fetch: read, or its default after a box.
template <class R, class Default>
void FetchChannel(const RunContext& context, UnitClass& unit, int table, R& rec, int16_t u,
                  const std::string& failureText, Default makeDefault) {
  DbgBox("Channel " + std::to_string(table));
  platform::Ui& ui = context.ui();
  // On success the record already holds the unit's data and nothing more is done.
  if (Fetch(ui, context.commands, table, rec, u)) return;
  Warn(ui, failureText + "\r\n\r\n" + TrimString(unit.Name()) + " on card " + std::to_string(unit.CardNumber()) +
               ", address " + std::to_string(unit.GpibAddress()) + "\r\n\r\nDefault cal data will be used.");
  // A failed read leaves the earlier contents in place, so the default must be assigned here or
  // old data would go on to the file and the engine. One failed channel does not stop the others
  // from being read.
  rec = makeDefault();
  DbgBox("Cal read failed");
}

void WriteTableFile(const RunContext& context, UnitClass& unit, CalFile f, int16_t u) {
  const std::string path = UnitCalFilePath(unit.UniqueId(), f);
  // A save that throws costs only the file: the tables in memory are untouched and are still sent
  // to the engine, and the user is told the path and the reason.
  try {
    // The unit's copy is named by the program from the unit's id: a link
    // planted there is replaced, never written through.
    SaveCalFile(context.calibration, f, u, path, binio::AtomicSave::AtLink::Replace);
  } catch (const std::exception& e) {
    DbgBox("Cal table file not written : " + std::string(e.what()));
    Warn(context.ui(), "The calibration tables of " + unit.FullName(context.system.CommsMode()) +
                           " could not be saved to " + path + "\r\n\r\n" + e.what());
  }
}

// Fills the PC copy alone and writes no table file. The unit record and the main channels are
// always replaced, the auxiliary ones according to the option card.
void MakeDefaults(const RunContext& context, CalibrationState& cal, int16_t u, int16_t optionCard) {
  const size_t s = static_cast<size_t>(u);
  DbgBox("Creating default cal tables for unit " + std::to_string(u));
  cal.CalDataUnit[s] = MakeDefaultCalDataUnit(context.clock());
  Progress(context, 20);
  for (int k = 0; k < kCalMainChannels; ++k) {
    cal.CalDataMainChannel[s][static_cast<size_t>(k)] = MakeDefaultCalDataMainChannel();
    Progress(context, static_cast<float>(30 + 10 * k));
  }
  // The option card levels add up: 0 gives no auxiliary tables, 1 gives temperature, and 2 gives
  // temperature and voltage.
  if (optionCard >= 1)
    for (auto& r : cal.CalDataAuxTChannel[s]) r = MakeDefaultCalDataAuxTChannel(context.clock());
  if (optionCard >= 2)
    for (int k = 0; k < 8; ++k) cal.CalDataAuxVChannel[s][static_cast<size_t>(k)] =
          MakeDefaultCalDataAuxVChannel(context.clock());
}

// Table 0 must have been read before this is called, because the calibration date comes from it.
// The remaining tables are read group by group, and each group is written to file once all its
// channels are in.
void FetchAll(const RunContext& context, int16_t u, UnitClass& unit) {
  const size_t s = static_cast<size_t>(u);
  CalibrationState& cal = context.calibration;
  const double date = cal.CalDataUnit[s].Date();
  DbgBox("Unit was last calibrated on : " + GeneralDateText(date));
  // Expiry only informs: the trace is always written, the box depends on the CheckEquipCal option,
  // and the expired tables are still downloaded and used.
  if (CalibrationExpired(date, OleDateFromTimePoint(context.clock().WallNow()))) {
    DbgBox("Calibration has expired : Over 1 year old");
    if (context.prompts.CheckEquipCal)
      context.ui().MsgBox("The calibration for " + unit.FullName(context.system.CommsMode()) +
                              " has expired.\r\n\r\nThis unit was last calibrated on " + LongDateText(date) +
                              "\r\n\r\nPlease contact Norvane to get this unit re-calibrated.",
                          platform::MsgButtons::OK, platform::MsgIcon::Information);
  }
  DbgBox("Downloading channel cal tables from unit " + std::to_string(u));
  // Table numbers are fixed offsets: main channel k is table 1 + k, auxiliary temperature 9 + k
  // and auxiliary voltage 17 + k. So k = 2 reads table 3, 11 or 19. The user's text counts
  // channels from 1.
  for (int k = 0; k < kCalMainChannels; ++k) {
    FetchChannel(context, unit, 1 + k, cal.CalDataMainChannel[s][static_cast<size_t>(k)], u,
                 "The calibration data could not be retreived for channel " + std::to_string(k + 1),
                 MakeDefaultCalDataMainChannel);
    Progress(context, static_cast<float>(30 + 10 * k));
  }
  // The file takes what the PC copy holds now, including defaults put in for channels that could
  // not be read.
  WriteTableFile(context, unit, CalFile::Ftb, u);
  // The hardware list's option cards decide which auxiliary tables exist.
  const int16_t optionCard = unit.OptionCard();
  // Leaving here also skips the auxiliary files, so a unit without an option card gets only the
  // main channel file.
  if (optionCard < 1) return;
  for (int k = 0; k < kCalAuxTChannels; ++k)
    FetchChannel(
        context, unit, 9 + k, cal.CalDataAuxTChannel[s][static_cast<size_t>(k)], u,
        "The calibration data could not be retreived for auxiliary temperature channel " + std::to_string(k + 1),
        [&context] { return MakeDefaultCalDataAuxTChannel(context.clock()); });
  WriteTableFile(context, unit, CalFile::Etm, u);
  if (optionCard < 2) return;
  for (int k = 0; k < 8; ++k)
    FetchChannel(context, unit, 17 + k, cal.CalDataAuxVChannel[s][static_cast<size_t>(k)], u,
                 "The calibration data could not be retreived for auxiliary voltage channel " + std::to_string(k + 1),
                 [&context] { return MakeDefaultCalDataAuxVChannel(context.clock()); });
  WriteTableFile(context, unit, CalFile::Ev1, u);
  WriteTableFile(context, unit, CalFile::Ev2, u);
}

}  // namespace

// OLE dates count in days, with the time as the fraction. With now = 45000.0 the limit is 44635.0:
// a date of 44635.0 is still valid and 44634.9 has expired.
bool CalibrationExpired(double calDate, double now) { return calDate < now - 365.0; }

// The result holds system list indexes, not experiment slots: if slot 0 maps to system unit 3, the
// entry is 3. Callers must therefore use it with the system list and the calibration state, never
// with the experiment.
std::vector<int16_t> UnitsTakingPart(ExperimentClass& experiment, const UnitMap& unitMap) {
  std::vector<int16_t> units;
  for (int slot = 0; slot < UnitMap::kSlots; ++slot) {
    UnitClass& unit = experiment.UnitAt(slot);
    if (TrimString(unit.Name()).empty() || unit.NumberOfChannelsWithSchedules() <= 0) continue;
    if (unitMap.Mapped(slot)) units.push_back(static_cast<int16_t>(unitMap.System(slot)));
  }
  return units;
}

void CheckUnitsAreCalibrated(const RunContext& context, const std::vector<int16_t>& systemUnits) {
  context.ui().SetStatusText("Downloading calibration...");
  for (int16_t u : systemUnits) CheckUnitCalibration(context, u);
}

// CalDownload steers the choice: 2 reads the tables every time, 0 never uses downloaded ones, and
// other values read them only when they are absent. With 0, tables already present are still
// reused as they are.
void CheckUnitCalibration(const RunContext& context, int16_t u) {
  const size_t s = static_cast<size_t>(u);
  UnitClass& unit = context.system.UnitAt(u);
  CalibrationState& cal = context.calibration;
  const int16_t calDownload = context.instrument.CalDownload;
  DbgBox("Checking to see if unit " + std::to_string(u) + " is calibrated...");
  // The checked at() comes before the plain indexing with s below, so an index outside the table
  // array throws here.
  if (!CalTablesPresent(cal.CalDataUnit.at(s)) || calDownload == 2) {
    Progress(context, 0);
    if (!Fetch(context.ui(), context.commands, 0, cal.CalDataUnit[s], u)) {
      Warn(context.ui(), "The calibration data could not be retreived for...\r\n\r\n" +
                             unit.FullName(context.system.CommsMode()) + "\r\n\r\nDefault cal data will be used.");
      DbgBox("Cal read failed");
    }
    Progress(context, 10);
    // The record is tested again because the read above may have changed it. With CalDownload 0
    // the defaults are taken whatever table 0 contained.
    if (!CalTablesPresent(cal.CalDataUnit[s]) || calDownload == 0) {
      DbgBox("Unit is not calibrated (or Never Download chosen)");
      // No box appears with CalDownload 0, as the defaults then follow from the option and say
      // nothing about the unit.
      if (context.prompts.CheckEquipCal && calDownload != 0)
        Warn(context.ui(), "The following unit is not calibrated...\r\n\r\n" +
                               unit.FullName(context.system.CommsMode()) + "\r\n\r\nDefault cal data will be used.");
      MakeDefaults(context, cal, u, unit.OptionCard());
    } else {
      FetchAll(context, u, unit);
    }
  }
  // This stands outside the download branch so that reused tables reach the engine too, not only
  // freshly read or default ones.
  SendCalToActiveX(cal, context.calTables(), u);
}

}  // namespace run

void CheckUnitsAreCalibrated(frmExpRunning& run) {
  run::CheckUnitsAreCalibrated(run.Context(), run::UnitsTakingPart(run.ExperimentBeingRun(), run.Maps().units));
}
