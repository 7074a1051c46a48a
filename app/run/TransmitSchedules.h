#pragma once
// Schedule transmission of a starting run: every configured main channel's
// preamble and schedule string, then each unit's auxiliary inputs, sent to
// the system unit the run's unit map gives for each experiment unit slot.
// In Ethernet mode every impedance step is handed to the engine (with its
// measurement points and options) before its schedule string is sent.
//
// The decisions are plain functions over the experiment, the unit map and
// a TransmitPath (the command path, boxes, trace and progress meter), so
// tests drive them with a recording path; TransmitSchedules wires them to
// the program's command path.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/interface/Variant.h"
#include "shared/InstrumentCommand.h"
#include "run/UnitMap.h"
#include "transmit/TransmitPlan.h"

class frmExpRunning;
class StepClass;
class SystemClass;
class UnitClass;

// Builds every unit's sends first (a schedule the unit cannot take is
// refused with its message and nothing sent), then sends them in wire
// order through the instrument command path, showing each builder's
// messages before the string they belong to. False at the first refusal,
// engine refusal or failed send; nothing more is sent after it.
bool TransmitSchedules(frmExpRunning& run);

// Hands the impedance step at the run's cursors (the experiment's unit
// cursor on the unit, its MainChannelIndex on the channel and the channel
// schedule's StepIndex on the step) to the engine, once for every analyser
// of the hardware list assigned to system unit iUnit and main channel
// iChan. False when the engine refused it (its message reported).
bool SetupEthernetFra(frmExpRunning& run, int16_t iUnit, int16_t iChan);

namespace run {

// ---- Sends of a run ------------------------------------------------------

// The sends of one experiment unit slot, addressed to its system unit.
struct UnitTransmission {
  int experimentUnit = -1;  // experiment unit slot 0-11
  int systemUnit = -1;      // hardware-list slot, also the engine instrument id
  std::vector<transmit::TransmitSend> sends;
};

// The sends of every unit slot whose trimmed name is not empty, in slot
// order. Each channel's booster is the first named booster of the
// experiment assigned to the unit's system unit and the channel. The
// range choices and booster scaling rewrite the experiment's own copies of
// the schedules. Throws transmit::ScheduleRefused (for a count or value
// the unit cannot take, or a named unit the hardware list lacks). The
// boosters' factors and ranges come from boosterModels.
std::vector<UnitTransmission> BuildRunTransmission(ExperimentClass& experiment, const UnitMap& units,
                                                   int16_t commsMode, bool averageFilter,
                                                   const std::vector<PowerBoosterLimitsType>& boosterModels);

// Where the sends go.
class TransmitPath {
 public:
  virtual ~TransmitPath() = default;
  // One string to a unit (engine instrument id); false when it was refused
  // or failed (already reported by the command path).
  virtual bool Send(int16_t instrument, const std::string& text) = 0;
  // A builder's box or trace line.
  virtual void Show(const transmit::TransmitNote& note) = 0;
  virtual void Progress(float percent) = 0;
  // Hands impedance step `step` (index in the schedule) of main channel
  // `channel` of the unit to the engine; false when refused (reported).
  virtual bool RegisterImpedanceStep(const UnitTransmission& unit, int channel, int step) = 0;
};

// Sends the units' strings in order, each send's notes and impedance
// steps before it, with the progress meter as the user sees it: a
// channel's start 5, its schedule string 100, each auxiliary input's
// value, 80 after a unit's temperature inputs, 100 after its voltage
// inputs, 0 at the end. False at the first failure, with nothing more sent.
bool SendRunTransmission(const std::vector<UnitTransmission>& units, TransmitPath& path);

// ---- Impedance step hand-over (Ethernet mode) -------------------------------

// The engine's two parameter arrays of an impedance step, and the trace
// lines of its control outputs.
struct ImpedanceStepArrays {
  gctl::Variant measurements;  // points x 2 x 4
  gctl::Variant options;       // 2 x 14
  std::vector<std::string> traces;
};

// Frequencies of the step's measurement points: a multisine step's base
// frequency, a single frequency, or the step's linear or logarithmic sweep.
std::vector<float> ImpedanceStepFrequencies(const StepClass& step);
// Auxiliary voltage inputs of the unit linked to main channel iChan, when
// the step measures them (ImpedanceChannelSelection 1); else 0.
int16_t LinkedAuxChannels(const StepClass& step, UnitClass& unit, int iChan);
ImpedanceStepArrays BuildImpedanceStepArrays(const StepClass& step, int16_t auxChannels);
// Engine ids (system slot + 100) of the named analysers of the hardware
// list assigned to system unit iUnit and main channel iChan, in slot order.
std::vector<int16_t> AnalysersOfChannel(SystemClass& system, int16_t iUnit, int16_t iChan);

// The engine call of the hand-over. A refusal throws platform::AppError
// carrying the engine's text.
class ImpedanceStepEngine {
 public:
  virtual ~ImpedanceStepEngine() = default;
  virtual void AddImpedanceStep(int16_t experimentID, int16_t pstatID, int16_t pstatChannel, int16_t stepNumber,
                                int16_t fraID, int16_t fraChannel, const gctl::Variant& measurements,
                                const gctl::Variant& options) = 0;
};
// A session's impedance-step engine: the one installed, else the control
// of the engine host that serves the command path (error 91 when there is
// none).
class ImpedanceStepEngines {
 public:
  ImpedanceStepEngines();
  ~ImpedanceStepEngines();
  ImpedanceStepEngines(const ImpedanceStepEngines&) = delete;
  ImpedanceStepEngines& operator=(const ImpedanceStepEngines&) = delete;
  // The installed double, else the control of the engine that serves the
  // command path of `commands`.
  ImpedanceStepEngine& Engine(CommandHost& commands) const {
    commands_ = &commands;
    return installed_ ? *installed_ : *host_;
  }
  // Installs a double (nullptr goes back to the host's control).
  void Install(ImpedanceStepEngine* engine) { installed_ = engine; }

 private:
  mutable CommandHost* commands_ = nullptr;
  ImpedanceStepEngine* installed_ = nullptr;
  std::unique_ptr<ImpedanceStepEngine> host_;
};

// Hands the step to the engine for each analyser of the channel (none: no
// call), after tracing its control outputs. Throws platform::AppError at
// the first refusal.
void HandOverImpedanceStep(int16_t experimentId, int16_t iUnit, int16_t iChan, const StepClass& step,
                           UnitClass& experimentUnit, SystemClass& system, ImpedanceStepEngine& engine,
                           const std::function<void(const std::string&)>& trace = {});

}  // namespace run
