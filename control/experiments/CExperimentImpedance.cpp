// The experiment's impedance coordination: an FRA channel's sweep and the
// unit channel it measures move on together, one state of the FRA channel
// at a time.
#include "control/channels/CChannel7350.h"
#include "control/channels/CChannel8140.h"
#include "control/instruments/CCommand.h"
#include "control/experiments/CExperimentImpl.h"

namespace gctl {

// Handles each FRA reply for ProcessData, then runs the state pass whatever the reply held. The
// decoding result only ends the loop here; the value returned is that of the pass, and NewData
// merely traces its failure instead of stopping the channel.
HRESULT CExperimentImpl::ProcessData8140(CChannel* fraChannel, const CCommand& command) {
  auto* fra = dynamic_cast<CChannel8140*>(fraChannel);
  if (!fra) return E_FAIL;
  CChannel* unit = Partner(fraChannel);
  if (!unit) {
    trace_.Output("CExperiment::ProcessData8140() - PSTAT Channel Pointer is NULL\n", 2);
  } else {
    const auto& responses = command.Responses();
    // Responses handed out earlier are skipped, since a command can come here several times before
    // it is finished: with 2 of 5 handed out, the loop decodes indices 2 to 4.
    const size_t first = static_cast<size_t>(command.ResponsesHandedOut());
    // Only a failed command with nothing new to decode is reported as failed. If it still brought
    // responses, those are decoded first.
    if (command.Status() == COMMAND_STATUS_FAILED && first >= responses.size()) {
      trace_.Output("CExperiment::ProcessData8140() - No response to failed command\n", 2);
      fra->CommandFailed(command.CommandID(), command.Text());
    } else {
      HRESULT hr = S_OK;
      for (size_t i = first; i < responses.size() && SUCCEEDED(hr); ++i) {
        size_t position = 0;
        hr = fra->ProcessData(responses[i], position, output_.data(), output_.size());
      }
    }
  }
  // Runs without a partner too: states that need no unit still move on, and those that do end the
  // pass through MissingUnit.
  return ImpedanceCheckState(unit, fraChannel);
}

// Called after each FRA reply and on each CheckExperiment tick. Each round reads the state,
// performs its action and goes on while actions keep changing the state, so one reply can carry
// the sweep through several states.
HRESULT CExperimentImpl::ImpedanceCheckState(CChannel* unitChannel, CChannel* fraChannel) {
  auto* fra = dynamic_cast<CChannel8140*>(fraChannel);
  if (!fra) return S_OK;
  auto* unit = dynamic_cast<CChannel7350*>(unitChannel);
  trace_.Output("CExperiment::ImpedanceCheckState()\n", 3);
  HRESULT result = S_OK;
  // Every proper action moves the sweep on; the rounds are bounded all the
  // same, so that no pass can spin.
  constexpr int kMaxRounds = 64;
  for (int round = 0; round < kMaxRounds; ++round) {
    const int32_t state = fra->GetState();
    int32_t commandID = 0;
    bool endPass = false;
    HRESULT hr = ImpedanceAction(state, unit, *fra, commandID, endPass);
    // Leaves before `result` is overwritten, so an action's failure survives a following waiting
    // state: if round 0 fails but moves to a waiting state, round 1 breaks here and the failure is
    // returned.
    if (endPass && hr == S_OK && commandID == 0 && state == fra->GetState()) break;  // a waiting state
    result = hr;
    if (commandID != 0) {
      // Ties the reply to the FRA channel, so that NewData brings it back to ProcessData8140. This
      // comes before the endPass check because an action that ends the pass may still have sent a
      // command.
      commands_[commandID] = fra;
      trace_.Printf(3, "CExperiment::ImpedanceCheckState() - Sent Command ID (%i)\n", commandID);
    }
    if (endPass) break;
    // An action that left the state as it was (a lock that timed out, a
    // partner that is missing) ends the pass: the next reply or tick tries
    // again.
    if (fra->GetState() == state) break;
  }
  trace_.Output("CExperiment::ImpedanceCheckState() exit\n", 3);
  // S_FALSE only means "not yet" inside the pass, so callers get S_OK for it.
  return SUCCEEDED(result) ? S_OK : result;
}


namespace {
constexpr char kThrowAway[] = "CExperiment::ImpedanceCheckState() STOPPED - Throw-away Command ID (%i)\n";

// An action whose S_FALSE means "not yet": the pass ends there.
HRESULT EndOnFalse(HRESULT hr, bool& endPass) {
  // A failure does not set endPass; the unchanged-state check in ImpedanceCheckState ends the pass
  // for it, unless the action moved the state.
  endPass = hr == S_FALSE;
  return hr;
}

// The unit's current range for an impedance sweep, by the power booster
// the unit channel drives.
int32_t SweepRangeForBooster(int32_t boosterType) {
  switch (boosterType) {
    case ATTRIBUTE_POWER_BOOSTER_TYPE_2860:
    case ATTRIBUTE_POWER_BOOSTER_TYPE_X_IMP:
      return 4;
    case ATTRIBUTE_POWER_BOOSTER_TYPE_2880:
      return 3;
    default:
      return 2;
  }
}
}  // namespace

// Records a command whose reply nobody needs. The null entry lets NewData take and drop the reply;
// with no entry it would return E_FAIL as for a command not in the sent list. `text` is a format
// taking the ID, or null for no trace.
void CExperimentImpl::ThrowAwayReply(HRESULT sent, int32_t id, const char* text) {
  if (sent != S_OK || !id) return;
  commands_[id] = nullptr;
  if (text) trace_.Printf(3, text, id);
}

// Leaves the sweep's state alone and ends the pass, so the same state is tried again at the next
// reply or tick.
bool CExperimentImpl::MissingUnit(const CChannel7350* unit, bool& endPass) {
  if (unit) return false;
  trace_.Output("CExperiment::ImpedanceCheckState() - No PSTAT channel for this FRA channel\n", 2);
  endPass = true;
  return true;
}

// Performs the one action that belongs to `state`. `commandID` is filled only by FRA commands,
// whose replies must return to the sweep; commands to the unit are recorded as throw-away inside
// the helpers.
HRESULT CExperimentImpl::ImpedanceAction(int32_t state, CChannel7350* unit, CChannel8140& fra, int32_t& commandID,
                                         bool& endPass) {
  auto named = [&](const char* name) { trace_.Printf(3, "CExperiment::ImpedanceCheckState() %s\n", name); };
  switch (state) {
    case IMPEDANCE_STATE_PRECALCULATING_MULTISINE:
      named("PRECALCULATING MULTISINE");
      return EndOnFalse(fra.CalculateMultisineWaveform(&commandID), endPass);
    case IMPEDANCE_STATE_RESETTING_FRA:
      named("RESETTING FRA");
      return fra.ResetInstrument(&commandID);
    case IMPEDANCE_STATE_SETTING_UP_PSTAT:
      named("SETTING UP PSTAT");
      return MissingUnit(unit, endPass) ? S_OK : ImpedanceSetUpUnit(*unit, fra);
    case IMPEDANCE_STATE_STARTING:
      named("STARTING");
      return EndOnFalse(fra.ActivateImpedanceStep(), endPass);
    case IMPEDANCE_STATE_GETTING_DC:
      named("GETTING_DC");
      return MissingUnit(unit, endPass) ? S_OK : ImpedanceGetDc(*unit, fra, endPass);
    case IMPEDANCE_STATE_ACTIVE:
      named("ACTIVE");
      return EndOnFalse(fra.InitialiseSweep(&commandID), endPass);
    case IMPEDANCE_STATE_INITIALISED:
    case IMPEDANCE_STATE_MEASUREMENT_GOOD:
      named("INITIALISED/MEASUREMENT_GOOD");
      return fra.SingleMeasurement(&commandID);
    case IMPEDANCE_STATE_MEASUREMENT_DONE:
      named("MEASUREMENT_DONE");
      return MissingUnit(unit, endPass) ? S_OK : ImpedanceScaleMeasurement(*unit, fra);
    case IMPEDANCE_STATE_CHECKING_RANGE:
      named("CHECKING_RANGE");
      return MissingUnit(unit, endPass) ? S_OK : ImpedanceCalibrateMeasurement(*unit, fra);
    case IMPEDANCE_STATE_RANGE_CHECKED: {
      int32_t range = 0;
      // Only S_FALSE asks for a range change. For any other result nothing is sent, and the pass
      // continues only if GetBestRange itself moved the state.
      return fra.GetBestRange(&range) == S_FALSE ? fra.PrepareForRangeChange(&commandID) : S_OK;
    }
    case IMPEDANCE_STATE_CHANGE_RANGE:
      named("CHANGE_RANGE");
      return MissingUnit(unit, endPass) ? S_OK : ImpedanceChangeUnitRange(*unit, fra);
    case IMPEDANCE_STATE_REDO_MEASUREMENT:
      named("REDO_MEASUREMENT");
      return fra.RestartMeasurement(&commandID);
    case IMPEDANCE_STATE_ABORT:
      named("ABORT");
      return EndOnFalse(fra.AbortSweep(&commandID), endPass);
    case IMPEDANCE_STATE_STOP:
      named("STOP");
      return fra.StopSweep(&commandID);
    case IMPEDANCE_STATE_STOPPED:
      named("STOPPED");
      return ImpedanceStopped(unit, fra, endPass);
    case IMPEDANCE_STATE_ERROR:
      named("ERROR");
      return fra.ClearError(&commandID);
    default:
      if (state > IMPEDANCE_STATE_PAUSED) named("Unknown");
      endPass = true;  // a waiting state
      return S_OK;
  }
}

HRESULT CExperimentImpl::ImpedanceSetUpUnit(CChannel7350& unit, CChannel8140& fra) {
  double factor = 1.0;
  // If the unit cannot give its factor, the FRA channel keeps the one it has; the initial 1.0 is
  // not passed on.
  if (SUCCEEDED(unit.GetCurrentToVoltageFactor(&factor))) fra.SetCurrentToVoltageFactor(factor);
  fra.StartSweep(1500);
  int32_t id = 0;
  const HRESULT hr = unit.SetFRAGeneratorX100(&id, true, fra.GeneratorX100());
  ThrowAwayReply(hr, id, nullptr);
  return hr;
}

HRESULT CExperimentImpl::ImpedanceGetDc(CChannel7350& unit, CChannel8140& fra, bool& endPass) {
  // Set before the DC current is offered, so it is already on while SetPstatCurrent still answers
  // "not yet".
  unit.SetImpedanceCheckActive(true);
  double current = 0.0;
  unit.GetLatestCurrent(&current);
  const HRESULT hr = fra.SetPstatCurrent(current);
  // No range is set yet; the next pass comes back here with a newly read current.
  if (hr == S_FALSE) {
    endPass = true;
    return hr;
  }
  Variant booster;
  int32_t type = 0;
  // An attribute that cannot be read or converted leaves type 0, and SweepRangeForBooster gives 2
  // for types it does not list.
  if (SUCCEEDED(unit.GetAttribute(CHANNEL_ATTRIBUTES_7350_POWER_BOOSTER, &booster)))
    type = booster.ToI4().value_or(0);
  const int32_t range = SweepRangeForBooster(type);
  trace_.Output("CChannel8140::ImpedanceCheckState() - Setting 7350 range: (2)\n", 2);
  int32_t id = 0;
  ThrowAwayReply(unit.SetCurrentRange(&id, static_cast<uint32_t>(range)), id, nullptr);
  // The FRA channel is told at once, without waiting for the unit's reply, which is thrown away.
  // ForwardToPartner makes the same call when the unit's stream reports a range change.
  return fra.CurrentRangeChange(range);
}

// Multiplies the records in place in the FRA channel's own data, so a second run over the same
// records would scale them again: with a current factor of 10, 0.5 becomes 5, then 50.
HRESULT CExperimentImpl::ImpedanceScaleMeasurement(CChannel7350& unit, CChannel8140& fra) {
  ImpedanceRecord* records = nullptr;
  int32_t count = 0;
  fra.GetMeasurementData(&records, &count);
  // Factors of 1.0 leave the records unchanged if the unit does not fill them in.
  double v = 1.0, i = 1.0;
  unit.GetVoltageScalingFactor(&v);
  unit.GetCurrentScalingFactor(&i);
  // Starts at record 0, so the summary is scaled with the measured records, whereas calibration
  // leaves it out.
  for (int32_t k = 0; records && k < count; ++k) {
    records[k].voltageReal *= v;
    records[k].voltageImaginary *= v;
    records[k].currentReal *= i;
    records[k].currentImaginary *= i;
  }
  return fra.MeasurementComplete();
}

HRESULT CExperimentImpl::ImpedanceCalibrateMeasurement(CChannel7350& unit, CChannel8140& fra) {
  ImpedanceRecord* records = nullptr;
  int32_t count = 0;
  fra.GetMeasurementData(&records, &count);
  // Record 0 is the point's summary (its peak current feeds the ranging);
  // the measured records are corrected by the unit's calibration.
  for (int32_t k = 1; records && k < count; ++k) {
    ImpedanceRecord& r = records[k];
    // A working copy: CalibrateImpedanceMeasurement changes the point, and the record takes the
    // result only after success.
    SImpedanceCalibrationPoint p;
    p.channel = r.channel;
    p.frequency = r.frequency;
    p.voltage = {r.voltageReal, r.voltageImaginary};
    p.current = {r.currentReal, r.currentImaginary};
    if (FAILED(unit.CalibrateImpedanceMeasurement(p))) {
      trace_.Printf(2, "CExperiment::ImpedanceCheckState() - Record %i could not be calibrated\n", k);
      // The record keeps its uncalibrated values and stays in the set; the others are still
      // corrected and CheckMeasurement still runs.
      continue;
    }
    r.unit = static_cast<uint16_t>(p.unit);
    // The channel is both input and result, so calibrating this record again would start from the
    // channel written here.
    r.channel = static_cast<uint16_t>(p.channel);
    r.voltageRange7350 = static_cast<int16_t>(p.voltageRange7350);
    r.currentRange7350 = static_cast<int16_t>(p.currentRange7350);
    r.voltageReal = p.voltage.real();
    r.voltageImaginary = p.voltage.imag();
    r.currentReal = p.current.real();
    r.currentImaginary = p.current.imag();
  }
  return fra.CheckMeasurement();
}

HRESULT CExperimentImpl::ImpedanceChangeUnitRange(CChannel7350& unit, CChannel8140& fra) {
  int32_t range = 0;
  fra.GetBestRange(&range);
  trace_.Printf(2, "CChannel8140::ImpedanceCheckState() - Changing 7350 range: (%i)\n", range);
  // Comes before the command goes out, so the FRA channel already knows which range to expect when
  // the change is forwarded to it as MSG_CURRENT_RANGE. The command's own reply is thrown away.
  fra.WaitForRange(range);
  int32_t id = 0;
  const HRESULT hr = unit.SetCurrentRange(&id, static_cast<uint32_t>(range));
  ThrowAwayReply(hr, id, nullptr);
  return hr;
}

// Closes the sweep first, then switches the unit's generator setting off and makes the unit skip
// to its next step. Only the skip's result is returned once the sweep is closed.
HRESULT CExperimentImpl::ImpedanceStopped(CChannel7350* unit, CChannel8140& fra, bool& endPass) {
  if (MissingUnit(unit, endPass)) {
    // With no unit there is no step to skip, but the sweep is still closed.
    fra.SweepComplete();
    return S_OK;
  }
  HRESULT hr = fra.SweepComplete();
  // Until the sweep is closed the unit is not touched, so its step is not skipped early.
  if (hr != S_OK) return hr;
  int32_t id = 0;
  ThrowAwayReply(unit->SetFRAGeneratorX100(&id, false, false), id, kThrowAway);
  // Cleared so that the generator command's ID cannot be recorded a second time if ControlChannel
  // succeeds without giving one.
  id = 0;
  hr = unit->ControlChannel(&id, CHANNEL_CONTROL_SKIPSTEP);
  ThrowAwayReply(hr, id, kThrowAway);
  return hr;
}

}  // namespace gctl
