#pragma once
// What the run's analyser procedures share between their files: the sizes
// of the hardware list, short number texts, the message box they show
// (through the Ui they are handed), the
// cursors a procedure puts back and the busy flag it holds. Private to the
// sequencer.
#include <cstdint>
#include <string>

#include "experiment/Exp.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Format.h"
#include "shared/RunningExperiments.h"
#include "shared/TextHelpers.h"
#include "platform/ProgramEnd.h"

namespace fra::sequencer {

inline constexpr int kUnits = 12;
inline constexpr int kAnalysers = 96;
inline constexpr int16_t kMaxPendingCycles = 100;
inline constexpr float kPeakFactor = 1.414214f;

inline std::string I(int v) { return std::to_string(v); }
inline std::string F(float v) { return SingleText(v); }

inline bool Present(const std::string& name) { return !TrimString(name).empty(); }

inline void Box(platform::Ui& ui, const std::string& text, platform::MsgIcon icon) {
  ui.MsgBox(text, platform::MsgButtons::OK, icon, platform::AppTitle());
}

// The cursors of the hardware list and the experiment that a procedure
// moves and puts back as it found them.
struct Cursors {
  Cursors(SystemClass& s, ExperimentClass& e) : system(s), experiment(e) {
    unit = s.UnitIndex();
    unitChannel = s.UnitAt(unit).MainChannelIndex();
    expUnit = e.UnitIndex();
    expUnitChannel = e.UnitAt(expUnit).MainChannelIndex();
    fraIndex = s.FraIndex();
    expFraIndex = e.FraIndex();
  }
  void Restore() {
    system.SetUnitIndex(unit);
    system.UnitAt(unit).SetMainChannelIndex(unitChannel);
    experiment.SetUnitIndex(expUnit);
    experiment.UnitAt(expUnit).SetMainChannelIndex(expUnitChannel);
    system.SetFraIndex(fraIndex);
    experiment.SetFraIndex(expFraIndex);
  }
  SystemClass& system;
  ExperimentClass& experiment;
  int16_t unit, unitChannel, expUnit, expUnitChannel, fraIndex, expFraIndex;
};

// Sets the run owner's FraMeasurementBusy for its life.
struct Busy {
  explicit Busy(RunControl& r) : runs(r) { runs.FraMeasurementBusy = true; }
  ~Busy() {
    const platform::InDestructor inDestructor;
    runs.FraMeasurementBusy = false;
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  RunControl& runs;
};

}  // namespace fra::sequencer
