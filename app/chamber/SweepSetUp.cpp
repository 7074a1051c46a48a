// The sweep's set-up before any chamber is driven: one model of
// controller, the temperature points, every point's files, the driver for
// that model, and the controllers booked with their rows of the grid. A
// refusal says why and closes the window with nothing booked.
#include <cstdint>
#include <string>
#include <vector>

#include "chamber/SweepChecks.h"
#include "chamber/SweepPlan.h"
#include "chamber/TemperatureSweep.h"
#include "chamber/Tmpdrive.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "shared/TextHelpers.h"

namespace chamber {

using platform::MsgButtons;
using platform::MsgIcon;

bool TemperatureSweep::OneControllerModel(int16_t& model) {
  int named = 0;
  for (int c = 0; c < kControllerSlots; ++c) {
    if (!Named(c)) continue;
    if (named == 0) {
      model = Controller(c).Model();
    } else if (Controller(c).Model() != model) {
      Refuse("Galvora can only use one model of temperature controller at a time. This experiment uses more than "
             "one model");
      return false;
    }
    ++named;
  }
  if (named == 0) {
    Refuse("You have requested to use temperature control, but not added any temperature controllers to your "
           "experiment");
    return false;
  }
  return true;
}

bool TemperatureSweep::ReadTemperaturePoints() {
  pointCount_ = experiment_.NumTemperaturePoints();
  if (pointCount_ < 1) {
    Refuse("You have not entered any temperature points");
    return false;
  }
  // A ramp needs a rate to divide the change by.
  if (experiment_.UseRampRate() != 0 && !RampRateUsable(experiment_.RampRate())) {
    Refuse("You have requested to ramp the temperature, but the ramp rate is not greater than 0");
    return false;
  }
  targetTemperatures_.assign(static_cast<size_t>(pointCount_), 0.0F);
  targetHumidities_.assign(static_cast<size_t>(pointCount_), 0.0F);
  for (int32_t i = 0; i < pointCount_; ++i) {
    experiment_.SetTemperaturePointIndex(static_cast<int16_t>(i));
    targetTemperatures_[static_cast<size_t>(i)] = experiment_.TemperaturePoint();
    targetHumidities_[static_cast<size_t>(i)] = experiment_.HumidityPoint();
  }
  return true;
}

// Every point's schedules and data files, before any chamber is driven:
// what would stop a point's run is told now, in one message.
bool TemperatureSweep::FilesUsable() {
  const std::vector<std::string> problems = SweepFileProblems(experiment_, targetTemperatures_, Unit(), Decimal());
  if (problems.empty()) return true;
  Refuse(SweepFileProblemsText(problems));
  return false;
}

// The driver: put in place for this model unless one is loaded; a loaded
// driver of another model would speak the wrong protocol to these
// chambers, so the sweep is refused before anything is booked. A driver
// that could not be put in place (it has told why) is not loaded either:
// what sits under the driver's name is an earlier choice's.
bool TemperatureSweep::LoadDriverFor(int16_t model) {
  const bool placed = control_.TemperatureDllLoaded() || control_.LibraryInUse() ||
                      control_.SelectTemperatureController(model, context_.instrument.OtherTempControlDll,
                                                           context_.instrument.OtherTempControlSet);
  if (control_.BoundModel() >= 0 && control_.BoundModel() != model) {
    Refuse(kInUseText);
    return false;
  }
  if (!placed || !control_.LoadTemperatureDll()) {
    sweepStopped_ = true;
    Close();
    return false;
  }
  if (control_.BoundModel() != model) {
    Refuse(kInUseText);
    return false;
  }
  return true;
}

// Books each of the experiment's controllers in the hardware list and
// gives it its row of the grid.
bool TemperatureSweep::BookControllers() {
  SystemClass& sys = context_.system;
  int row = 0;
  for (int c = 0; c < kControllerSlots; ++c) {
    if (!Named(c)) continue;
    TemperatureControllerClass& mine = Controller(c);
    for (int s = 0; s < SystemClass::kTemperatureControllerSlots; ++s) {
      TemperatureControllerClass& listed = sys.TemperatureControllerAt(s);
      if (listed.UniqueId() != mine.UniqueId()) continue;
      if (listed.InUse()) {
        Refuse("Sorry, " + TrimString(mine.Name()) + " " + TrimString(mine.Comment()) +
               " is already in use with another experiment.");
        return false;
      }
      mine.SetInUse(true);
      listed.SetInUse(true);
    }
    if (!ShowControllerRow(c, ++row)) return false;
  }
  return true;
}

bool TemperatureSweep::ShowControllerRow(int c, int row) {
  TemperatureControllerClass& mine = Controller(c);
  gridRow_[static_cast<size_t>(c)] = static_cast<int16_t>(row);
  grid_.SetShape(row + 1, grid_.Cols());
  if (view_) {
    view_->GridShapeChanged();
    view_->LayOut();
  }
  SetCell(c, 0, std::to_string(row) + ") " + mine.Name() + " : " + TrimString(mine.Comment()));
  const int16_t card = mine.CardNumber();
  DbgBox("Port is " + std::to_string(card));
  if (card >= 0) {
    // The drivers reach chambers on serial lines only: a sweep of a
    // controller without one would wait on it for ever.
    context_.ui().MsgBox(card == 0 ? "Invalid port number 0 : Parallel port comms not supported for this device"
                                    : "Invalid port number >0 : GPIB comms not supported for this device",
                          MsgButtons::OK, MsgIcon::Critical);
    sweepStopped_ = true;
    tmrExpEndCheck.SetInterval(0);
    Close();
    return false;
  }
  SetCell(c, 1, card < -100 ? "RS485 COM" + std::to_string(-card - 100) : "RS232 COM" + std::to_string(-card));
  DbgBox("Slave address is " + std::to_string(mine.Address()));
  SetCell(c, 2, std::to_string(mine.Address()));
  SetCell(c, 3, "Initialising");
  return true;
}

}  // namespace chamber
