/*
 * Keeps the status grid as plain rows of cells and carries out the clicks on it. RefreshGrid
 * compares the named units with those last drawn, has DrawGrid rebuild the rows when they differ,
 * and then lets RefreshRow fill each row from its channel. Click turns a grid row back into a unit
 * and channel and sends the control to the engine, or stops the whole experiment when its last
 * channel is stopped. Grid rows count from 1 there, so row r is rows_[r - 1].
 */
#include "StatusGridModel.h"

#include <cmath>
#include <exception>

#include "control/interface/GalvoraTypes.h"
#include "hardware/System.h"
#include "link/LinkEngine.h"
#include "schedule/Schedule.h"
#include "schedule/StepKind.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/Format.h"
#include "shared/Mathsfun.h"
#include "shared/PathText.h"
#include "shared/RunningExperiments.h"
#include "shared/Temperature.h"
#include "shared/TextHelpers.h"
#include "shared/ViewOptions.h"

namespace statusgrid {

namespace {

// RefreshRow uses the other statuses by number: 1 initialising, 3 shutting down, 4 completed. A
// negative status is shown like idle.
constexpr int16_t kIdle = 0, kRunning = 2;

// How the cells write numbers: the user's decimal character, temperatures
// in the unit the view options name.
struct Look {
  // Held by reference, so a Look must not outlive the options; RefreshRow makes a new one for each
  // call.
  const ViewOptionsType& view;
  char decimalChar;

  std::string Eng(float v) const { return GenerateEngineeringNumberString(v, decimalChar); }
  std::string TemperatureText(float kelvin) const {
    const int16_t unit = view.TemperatureUnit;
    return FormatNumber(KelvinToPreferedTemperatureUnits(kelvin, unit), "0.00", decimalChar) +
           GetTemperatureUnits(unit);
  }
};

std::string TimeText(int32_t seconds) { return ConvertSecondsToTimeString(seconds); }

// Both ends are included, so callers depend on the order of the column constants; a column moved
// within that order changes what gets painted.
void Paint(Row& row, int from, int to, uint32_t back) {
  for (int c = from; c <= to; ++c) row.cells[c].back = back;
}
void Embolden(Row& row, int from, int to, bool bold) {
  for (int c = from; c <= to; ++c) row.cells[c].bold = bold;
}

// The text is not owned: it has to point to a literal or to other text that outlives the Activity.
struct Activity {
  const char* text;
  uint32_t back;
  bool bold;
};

// The first match wins: an over-range channel with safety limit 2 set reads "Over-Range". A limit
// other than 1 to 6 or 10 falls through to the running step's own activity.
Activity ActivityOf(MainChannelClass& ch, int16_t stepType) {
  // Indexed directly by the safety limit number, so entry 0 only fills the place of "no limit" and
  // is not read.
  static const char* const kLimits[] = {nullptr,
                                        "Voltage upper safety limit exceeded",
                                        "Voltage lower safety limit exceeded",
                                        "Current upper safety limit exceeded",
                                        "Current lower safety limit exceeded",
                                        "Temperature upper safety limit exceeded",
                                        "Temperature lower safety limit exceeded"};
  if (ch.OverRange()) return {"Over-Range", kRed, true};
  if (ch.SafetyLimit() >= 1 && ch.SafetyLimit() <= 6) return {kLimits[ch.SafetyLimit()], kRed, true};
  if (ch.SafetyLimit() == 10) return {"Unable to maintain constant power", kRed, true};
  auto byCurrent = [&] {
    return ch.Current() >= 0 ? Activity{"Charging", kGreen, false} : Activity{"Discharging", kYellow, false};
  };
  // A kind with an activity of its own shows it; every other by the current.
  const stepkind::StepActivity own =
      VisitStepKind(stepType, Overloaded{[](stepkind::Unknown) { return stepkind::StepActivity{}; },
                                         [](auto kind) { return decltype(kind)::kActivity; }});
  // Without a text of its own the step goes by the sign of the current: 0.5 A and 0 A read
  // "Charging", -0.5 A reads "Discharging".
  return own.text ? Activity{own.text, own.colour, false} : byCurrent();
}

// At rest only the voltage is given. With ShowPowResGrid on, the power line is still added, then
// holding nothing but blanks, so a temperature below it stays on the third line.
std::string VoltageCurrentText(MainChannelClass& ch, bool rest, const Look& look) {
  auto Eng = [&](float v) { return look.Eng(v); };
  std::string cell = Eng(ch.Voltage()) + "V";
  std::string power, resistance;
  if (!rest) {
    cell += "   " + Eng(ch.Current()) + "A";
    power = Eng(ch.Voltage() * ch.Current()) + "W";
    // The zero test keeps the division from giving infinity. The resistance is shown without a
    // sign, the power with one: 3.6 V at -2 A gives -7.2 W and 1.8 ohms.
    resistance = ch.Current() == 0 ? "? ohms" : Eng(std::fabs(ch.Voltage() / ch.Current())) + "ohms";
  }
  if (look.view.ShowPowResGrid) cell += "\n" + power + "   " + resistance;
  // -1 stands for no auxiliary temperature, and the line is then left out.
  if (ch.AuxTemperature() != -1) cell.append(1, '\n').append(look.TemperatureText(ch.AuxTemperature()));
  return cell;
}

// Each result holds exactly two line breaks, so the cell stays three lines high whether the
// channel waits, measures or shows a value.
std::string ImpedanceText(MainChannelClass& ch, bool impedance, const Look& look) {
  auto Eng = [&](float v) { return look.Eng(v); };
  if (!impedance) return "\n\n";
  if (ch.Frequency() <= 0) return "Waiting...\n\n";
  if (ch.Measuring()) return "Measuring...\n\n";
  // Impedance is the complex voltage divided by the complex current: 3+4i V over 1+0i A has a
  // magnitude of 5 ohms.
  const ComplexType z = ComplexDiv(MakeComplex(ch.Vreal(), ch.Vimag()), MakeComplex(ch.Ireal(), ch.Iimag()));
  return Eng(ch.Frequency()) + "Hz\n" + Eng(ComplexMag(z)) + "ohms\n" + FormatNumber(CalcPhaseDegrees(z), "0.000") +
         "'";
}

}  // namespace

// Widths are shares of the whole, and the visible columns add up to 0.999 in each of the four
// layouts. With analysers and chambers both present that is 0.35 for the unit, channel, button and
// time columns, 0.349 for the step and three times 0.1. A wider column therefore needs a narrower
// one beside it; hidden columns are not in the sum.
std::array<ColumnWidth, kColumns> ColumnLayout(int fraCount, int temperatureControllerCount) {
  std::array<ColumnWidth, kColumns> w{};
  w[ColUnit] = {0.075};
  w[ColChannel] = {0.05};
  w[ColStop] = w[ColPause] = w[ColSkip] = {0.05};
  w[ColTimeLeft] = {0.075};
  const bool fras = fraCount > 0, chambers = temperatureControllerCount > 0;
  const ColumnWidth hidden{0.01, true};
  if (!fras && !chambers) {
    w[ColStep] = {0.499};
    w[ColVI] = {0.15};
    w[ColZ] = w[ColT] = hidden;
  } else if (!fras) {
    w[ColStep] = {0.349};
    w[ColVI] = {0.15};
    w[ColZ] = hidden;
    w[ColT] = {0.15};
  } else if (!chambers) {
    w[ColStep] = {0.349};
    w[ColVI] = {0.15};
    w[ColZ] = {0.15};
    w[ColT] = hidden;
  } else {
    w[ColStep] = {0.349};
    w[ColVI] = w[ColZ] = w[ColT] = {0.1};
  }
  return w;
}

// The row lives on between calls, so a cell that a branch does not write keeps its former content.
// Each status therefore has to clear what it does not show, except where the last reading is meant
// to stay visible.
void RefreshRow(Row& row, MainChannelClass& ch, double now, const ViewOptionsType& view, char decimalChar,
                int16_t commsMode) {
  const Look look{view, decimalChar};
  auto& cells = row.cells;
  const int16_t status = ch.Status();
  if (status == kRunning) {
    cells[ColStop].picture = Picture::Stop;
    // The picture shows what a click will do, not the present state: a paused channel offers Play.
    cells[ColPause].picture = ch.Paused() ? Picture::Play : Picture::Pause;
    cells[ColSkip].picture = Picture::Skip;
  } else {
    cells[ColStop].picture = cells[ColPause].picture = cells[ColSkip].picture = Picture::None;
    cells[ColStep].text.clear();
  }
  // Leaves the step text alone: an idle row had it cleared just above, and the other caller sets
  // its own text first.
  auto emptyReadings = [&] {
    for (int c : {ColTimeLeft, ColVI, ColZ, ColT}) cells[c].text.clear();
    Paint(row, ColStop, ColT, kWhite);
  };
  if (status <= kIdle) {
    emptyReadings();
    Embolden(row, ColStep, ColT, false);
    return;
  }
  const std::string file = TrimToFile(TrimString(ch.ExpFilename()));
  if (status == 1 || status == 3 || status == 4) {
    // Indexed by status; the blanks at 0 and 2 keep the positions right and are not reached in
    // this branch.
    static const char* const kWords[] = {"", "Initialising", "", "Shutting down", "Completed"};
    cells[ColStep].text = file + " : " + kWords[status];
    emptyReadings();
    Embolden(row, ColStep, ColT, true);
    return;
  }
  // A status above 4 ends here, its buttons and step text cleared but its readings left as they
  // were.
  if (status != kRunning) return;

  // The step now running, by index: the schedule's cursor is left alone.
  StepClass fallback;
  // If StepAt throws, the assignment does not happen and step still points to the fallback, so the
  // code below needs no null test.
  StepClass* step = &fallback;
  try {
    step = &ch.Schedule().StepAt(ch.CurrentStepNumber());
  } catch (const std::exception& e) {
    // A step number outside the schedule shows an unnamed step.
    DbgBox("Status grid: step " + std::to_string(ch.CurrentStepNumber()) + " not in the schedule: " + e.what());
  }
  std::string name = TrimString(step->Name());
  // Takes off one trailing asterisk, so "Charge*" shows as "Charge". The name is trimmed first, or
  // a blank after the asterisk would hide it.
  if (!name.empty() && name.back() == '*') name.pop_back();
  const std::string timeLeft = TimeText(ch.CalcEstTimeLeft(now, commsMode));
  const bool rest = step->StepType == StepTypeRest;
  const bool impedance = step->StepType == StepTypeImpedance;

  // While the channel is over range, at a safety limit or without a first reading, the voltage and
  // impedance cells are not rewritten and keep their last text. At a limit, Play also replaces the
  // picture chosen above.
  if (ch.OverRange()) {
  } else if (ch.SafetyLimit() > 0) {
    cells[ColPause].picture = Picture::Play;
  } else if (ch.TakenFirstReadingYet()) {
    cells[ColVI].text = VoltageCurrentText(ch, rest, look);
    cells[ColZ].text = ImpedanceText(ch, impedance, look);
  }
  cells[ColT].text = ch.Temperature() > 0 ? look.TemperatureText(ch.Temperature()) : std::string();
  cells[ColTimeLeft].text =
      impedance ? timeLeft
                : timeLeft + "\n(" + TimeText(static_cast<int32_t>(std::lround(step->Duration))) + ")";

  const Activity a = ActivityOf(ch, step->StepType);
  Paint(row, ColStep, ColT, a.back);
  Embolden(row, ColStep, ColT, a.bold);
  std::string text = file + " : " + a.text + "   Step " + std::to_string(step->FirmwareStepNumber);
  if (ch.CurrentStepRepeatNumber() > 1) text += ", Loop " + std::to_string(ch.CurrentStepRepeatNumber());
  // The total counts the first run as well: 3 repetitions show as "/4". Widening to 64 bits before
  // adding 1 keeps the largest 32-bit count from overflowing.
  if (ch.Repeat())
    text += ", Repeat " + std::to_string(ch.CurrentScheduleRepeatNumber()) + "/" +
            std::to_string(static_cast<int64_t>(ch.Repetitions()) + 1);
  cells[ColStep].text = text + "\n" + name;
}

std::string MessageLine(double now, const std::string& text) {
  // In this pattern nn is the minutes, since mm is the month.
  return FormatDate(now, "yyyy/mm/dd hh:nn:ss") + " : " + text;
}

// ---- Rows ----------------------------------------------------------------------

std::vector<int16_t> StatusGridModel::NamedUnits() const {
  std::vector<int16_t> units;
  for (int16_t u = 0; u < SystemClass::kUnitSlots; ++u)
    if (!TrimString(link_.system().UnitAt(u).Name()).empty()) units.push_back(u);
  return units;
}

void StatusGridModel::DrawGrid() {
  DbgBox("Drawing overall grid");
  // Remembered so that RefreshGrid can tell when the rows no longer fit the hardware list.
  drawnUnits_ = NamedUnits();
  rows_.clear();
  for (int16_t u : drawnUnits_) {
    const std::string id = TrimString(link_.system().UnitAt(u).UniqueId());
    for (int16_t c = 0; c < UnitClass::kMainChannels; ++c) {
      Row row;
      row.unit = u;
      row.channel = c;
      row.cells[ColUnit].text = id;
      row.cells[ColChannel].text = std::to_string(c + 1);
      rows_.push_back(std::move(row));
    }
  }
}

bool StatusGridModel::RefreshGrid(double now) {
  // Slots are compared, not names: naming an empty slot or clearing a name rebuilds the rows,
  // while changing one name to another does not. DrawGrid fills in just the unit and channel
  // labels, so the loop below has to follow it.
  const bool redraw = NamedUnits() != drawnUnits_;
  if (redraw) DrawGrid();
  for (Row& row : rows_) {
    // A row that cannot be read keeps what it showed.
    try {
      RefreshRow(row, link_.system().UnitAt(row.unit).MainChannelAt(row.channel), now, link_.view, link_.Decimal(),
                 link_.system().CommsMode());
    } catch (const std::exception& e) {
      DbgBox(std::string("RefreshGrid : ") + e.what());
    }
  }
  return redraw;
}

int StatusGridModel::RowUnit(int r) const {
  // Row 1 is rows_[0]; row 0 and rows past the end give -1, which Click takes as nothing to act
  // on.
  return r >= 1 && r <= static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(r - 1)].unit : -1;
}

int StatusGridModel::RowChannel(int r) const {
  return r >= 1 && r <= static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(r - 1)].channel : -1;
}

void StatusGridModel::AddMessage(double now, const std::string& text) {
  // New messages go in at the back and the surplus is taken from the front, so the oldest go
  // first.
  messages_.push_back(MessageLine(now, text));
  while (messages_.size() > kMaxMessages) messages_.pop_front();
}

// ---- Channel control ------------------------------------------------------------

void StatusGridModel::Click(int r, int c, double now, ClickMessages& messages) {
  DbgBox("User clicked grid on row " + std::to_string(r) + ", col " + std::to_string(c));
  const int unit = RowUnit(r);
  if (unit < 0 || c == 0) return;
  const int channel = RowChannel(r);
  DbgBox("User clicked grid for unit " + std::to_string(unit) + ", chan " + std::to_string(channel));
  MainChannelClass& ch = link_.system().UnitAt(unit).MainChannelAt(channel);
  // The channel's present status decides, not the picture in the cell, which may date from the
  // last refresh.
  if (ch.Status() != kRunning) return;

  DbgBox("Is this the last channel for this experiment?");
  const int16_t id = ch.ExperimentID();
  bool last = false;
  // Run(id) is dereferenced only for an id within the slots and in use. Otherwise last stays false
  // and a stop goes to the engine for this channel alone.
  if (id >= 0 && id < kExperimentSlots && link_.runs.SlotInUse(id)) {
    const int16_t active = link_.runs.Run(id)->NumActiveChannels();
    DbgBox("Number of active channels for that experiment = " + std::to_string(active));
    if (active <= 1) {
      DbgBox("This is the last channel for that experiment");
      last = true;
    }
  }
  const std::string n = std::to_string(channel + 1);
  // The engine's answer decides: a control it refuses changes nothing.
  auto control = [&](int32_t code) {
    // Engine() is called inside the try, so a missing engine is reported to the user like a
    // refused control instead of leaving Click as an exception.
    try {
      link_.engine.Engine().ControlChannel(id, static_cast<int16_t>(unit), static_cast<int16_t>(channel), code);
      return true;
    } catch (const std::exception& e) {
      DbgBox(std::string("ControlChannel failed : ") + e.what());
      messages.ShowMessage("Channel " + n + " : " + e.what());
      return false;
    }
  };
  // Lets an accepted pause or resume switch the picture at once; otherwise the old one would stay
  // until the next refresh.
  Cell* pauseCell = r >= 1 && r <= static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(r - 1)].cells[ColPause]
                                                                   : nullptr;
  switch (c) {
    case ColStop:
      messages.ShowMessage("Stopping channel " + n);
      if (last) {
        DbgBox("Last channel, so call the StopExperiment function for experiment " + std::to_string(id));
        link_.runs.StopExperiment(id);
      } else if (control(gctl::CHANNEL_CONTROL_STOP)) {
        // Done only after the engine has accepted the stop: the analysers' queued jobs for this
        // channel go, and so does its safety limit, which would otherwise still be set.
        link_.system().RemoveFraJobs(static_cast<int16_t>(unit), static_cast<int16_t>(channel));
        ch.SetSafetyLimit(0);
      }
      break;
    case ColPause:
      // Paused() is read before the control is sent, so one column serves both ways: a running
      // channel is paused, a paused one resumed.
      if (!ch.Paused()) {
        messages.ShowMessage("Pausing channel " + n);
        if (control(gctl::CHANNEL_CONTROL_PAUSE)) {
          ch.UserPause(now);
          if (pauseCell) pauseCell->picture = Picture::Play;
        }
      } else {
        messages.ShowMessage("Resuming channel " + n);
        if (control(gctl::CHANNEL_CONTROL_RESUME)) {
          ch.UserResume(now);  // clears the safety limit too
          if (pauseCell) pauseCell->picture = Picture::Pause;
        }
      }
      break;
    case ColSkip:
      messages.ShowMessage("Skipping step on channel " + n);
      // A skip goes to the engine even on the experiment's last channel; only a stop looks at
      // last.
      if (control(gctl::CHANNEL_CONTROL_SKIPSTEP)) {
        link_.system().RemoveFraJobs(static_cast<int16_t>(unit), static_cast<int16_t>(channel));
        ch.SetSafetyLimit(0);
      }
      break;
    default:
      break;
  }
}

}  // namespace statusgrid
