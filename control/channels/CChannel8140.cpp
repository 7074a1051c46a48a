/*
 * Carries out the operations of an impedance sweep, most of them under the channel's lock, each
 * doing one piece of work and leaving the state that selects the next. StepChange picks the step;
 * ResetInstrument, StartSweep, ActivateImpedanceStep and InitialiseSweep lead up to a loop of
 * SingleMeasurement and MeasurementComplete, which StopSweep and SweepComplete close. Commands
 * leave as text, and outstanding_ holds the ID of the one whose reply the sweep waits for.
 * current_ is the point being measured and previous_ the settings it is compared with, so that
 * only changes are sent. Except in InitialiseSweep, a wrong state is just traced and the work goes
 * on, so the caller has to keep the order.
 */
#include "control/channels/CChannel8140.h"

#include <chrono>
#include <cmath>

#include "control/channels/CChannel8140Helpers.h"
#include "control/datafiles/CDataFileFra.h"
#include "control/experiments/CExperiment.h"
#include "control/instruments/CInstrument7350.h"
#include "control/instruments/CInstrument8140.h"
#include "control/threads/COperationScope.h"

namespace gctl {
using namespace channel8140;

CChannel8140::CChannel8140() : CChannel(kValueCount) {
  trace_.Output("CChannel8140::CChannel8140()\n", 3);
  fill_.fill(kNoValue);
  Initialise();
  // AddImpedanceStep refuses steps unless disabled_ is set, and Start clears it, so a new channel
  // takes its steps before it is started.
  disabled_ = true;
  trace_.Output("CChannel8140::CChannel8140() exit\n", 3);
}

CChannel8140::~CChannel8140() = default;

// Resets what belongs to one sweep but leaves steps_, stepNumber_, pointBase_ and both
// measurements alone, so ResetInstrument can call it without losing the step StepChange chose. It
// also makes the channel dormant, so a caller in mid-sweep must set a state afterwards.
void CChannel8140::ResetSweepFields() {
  state_ = IMPEDANCE_STATE_DORMANT;
  nextState_ = IMPEDANCE_STATE_DORMANT;
  outstanding_ = 0;
  count_ = 0;
  previousRange_ = 1, presentRange_ = 1, bestRange_ = 0, awaitedRange_ = 1, rangeAttempts_ = 0;
  stepTick_ = NowMs();
  startDelay_ = 0;
  paused_ = false;
  sweepInitialised_ = false;
  boostSlope_ = 1.0f;
  boostAdjusted_ = false;
}

HRESULT CChannel8140::Initialise() {
  OpScope op(trace_, lock_, "CChannel8140::Initialise", false);
  servedKey_ = 255;
  ResetSweepFields();
  retryCount_ = 0;
  sweepFinished_ = true;
  loadedMultisineStep_ = -1;
  multisineLoaded_ = false;
  previous_ = SImpedanceMeasurement{};
  current_ = SImpedanceMeasurement{};
  steps_.clear();
  records_.clear();
  fill_.fill(kNoValue);
  readings_.Clear();
  stepNumber_ = -1;
  dcCurrent_ = 0;
  currentToVoltage_ = 1.0;
  scheduleRepeat_ = stepRepeat_ = 0;
  // AddDataFile accepts a file only while this is null, so a channel that was initialised again
  // needs its file attached again.
  dataFile_ = nullptr;
  generatorX100_ = false;
  pointBase_ = 0;
  return S_OK;
}

HRESULT CChannel8140::Start() {
  OpScope op(trace_, lock_, "CChannel8140::Start");
  if (!op.Held()) return S_OK;
  disabled_ = false;
  return S_OK;
}

HRESULT CChannel8140::GetData(int32_t* commandID, size_t) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::GetData");
  if (!op.Held()) return S_OK;
  if (disabled_) {
    trace_.Output("CChannel8140::GetData() Channel Dissabled\n", 2);
    return S_FALSE;
  }
  return S_OK;
}

// The first accepted file stays until Initialise. A refused file is only traced and the result is
// still S_OK.
HRESULT CChannel8140::AddDataFile(CDataFile* file) {
  OpScope op(trace_, lock_, "CChannel8140::AddDataFile");
  if (!op.Held()) return S_OK;
  if (dataFile_) trace_.Output("CChannel8140::AddDataFile() Data file in use\n", 2);
  else if (file && file->FileType() != CDataFile::kFileTypeFra)
    trace_.Output("CChannel8140::AddDataFile() Unsupported Data file type\n", 2);
  else dataFile_ = file;
  return S_OK;
}

HRESULT CChannel8140::SetAttribute(int32_t attributeID, const Variant& value) {
  OpScope op(trace_, lock_, "CChannel8140::SetAttribute");
  if (!op.Held()) return E_FAIL;
  if (attributeID < 0 || attributeID > 5) {
    trace_.Output("CChannel8140::SetAttribute() invalid argument\n", 3);
    return E_INVALIDARG;
  }
  auto v = value.ToI4();
  if (!v) {
    trace_.Output("CChannel8140::SetAttribute() exception caught\n", 1);
    return E_FAIL;
  }
  // The key is stored before the file is looked for, so it holds even when the call then fails for
  // want of a data file.
  if (attributeID == 0) servedKey_ = static_cast<uint32_t>(*v);
  // The unit sits in bits 16 to 23 and the channel in bits 8 to 15: key 0x00020300 gives unit 2,
  // channel 3.
  const uint32_t unit = (servedKey_ >> 16) & 0xFF, channel = (servedKey_ >> 8) & 0xFF;
  if (!dataFile_) return E_FAIL;
  // Attribute 0, the served key, reaches the file as -1; attributes 1 to 5 keep their numbers.
  int32_t r = dataFile_->SetAttribute(unit, channel, attributeID == 0 ? -1 : attributeID, *v);
  return r;
}

HRESULT CChannel8140::GetAttribute(int32_t, Variant*) {
  trace_.Output("CChannel8140::GetAttribute() invalid argument\n", 3);
  return E_INVALIDARG;
}

// Null stands both for a number outside the list and for a gap that AddImpedanceStep left when
// steps arrived out of order.
const CImpedanceStep* CChannel8140::Step(int32_t stepNumber) const {
  return stepNumber >= 0 && static_cast<size_t>(stepNumber) < steps_.size() ? steps_[stepNumber].get() : nullptr;
}

CImpedanceStep* CChannel8140::CurrentStep() const {
  return stepNumber_ >= 0 && static_cast<size_t>(stepNumber_) < steps_.size() ? steps_[stepNumber_].get() : nullptr;
}

HRESULT CChannel8140::AddImpedanceStep(int32_t stepNumber, const Variant& measurements, const Variant& options) {
  OpScope op(trace_, lock_, "CChannel8140::AddImpedanceStep");
  if (!op.Held()) return E_FAIL;
  if (!disabled_) {
    trace_.Output("CChannel8140::AddImpedanceStep() - Can't add Impedance step - channel running\n", 2);
    return E_FAIL;
  }
  if (stepNumber < 0) return E_INVALIDARG;
  if (Step(stepNumber)) {
    trace_.Output("CChannel8140::AddImpedanceStep() - Impedance step already exists\n", 2);
    return E_FAIL;
  }
  auto step = std::make_unique<CImpedanceStep>();
  double limit = 0;
  if (auto* fra = dynamic_cast<CInstrument8140*>(instrument_)) fra->GetFrequencyLimit(&limit);
  step->frequencyLimit = limit;
  HRESULT hr = step->Set(measurements, options);
  if (FAILED(hr)) {
    trace_.Output("CChannel8140::AddImpedanceStep() - Failed to set-up Impedance step\n", 2);
    return hr;
  }
  // Steps may come in any order: adding step 3 to an empty list makes four entries, with 0 to 2
  // null. The list is touched only after Set has succeeded, so a failed step leaves its number
  // free for another try.
  if (steps_.size() <= static_cast<size_t>(stepNumber)) steps_.resize(static_cast<size_t>(stepNumber) + 1);
  steps_[static_cast<size_t>(stepNumber)] = std::move(step);
  return S_OK;
}

// Hands out a pointer into records_, not a copy. It holds until InitialiseSweep allocates the
// buffer again or StopSweep clears it. The count is the number of records filled, not the size of
// the buffer.
HRESULT CChannel8140::GetMeasurementData(ImpedanceRecord** records, int32_t* count) {
  OpScope op(trace_, lock_, "CChannel8140::GetMeasurementData");
  if (records) *records = nullptr;
  if (count) *count = 0;
  if (!op.Held()) return E_FAIL;
  if (records) *records = records_.empty() ? nullptr : records_.data();
  if (count) *count = static_cast<int32_t>(count_);
  return S_OK;
}

HRESULT CChannel8140::Send(const std::string& text, int32_t* commandID) {
  int32_t id = 0;
  HRESULT hr = SendCommand(text, &id, 0);
  // Any result but S_OK, S_FALSE included, gives ID 0, which the callers store as "nothing
  // outstanding".
  if (commandID) *commandID = hr == S_OK ? id : 0;
  return hr;
}

// On failure the state, outstanding_ and the caller's ID stay as they were, so each caller picks
// its own state for a command that was not sent.
HRESULT CChannel8140::SendAwaited(const std::string& text, int32_t* commandID, int32_t state, int32_t next) {
  int32_t id = 0;
  HRESULT hr = Send(text, &id);
  if (hr == S_OK) {
    outstanding_ = id;
    if (commandID) *commandID = id;
    state_ = state;
    nextState_ = next;
  }
  return hr;
}

HRESULT CChannel8140::SendMeasure(const std::string& text, int32_t* commandID, int32_t state) {
  int32_t id = 0;
  HRESULT hr = Send(text, &id);
  outstanding_ = id;
  if (commandID) *commandID = id;
  // Unlike SendAwaited, this takes the state even if sending failed, and does so before Failure
  // runs, so that a state chosen there is not overwritten.
  state_ = state;
  // A command that never left has no reply to wait for.
  if (hr != S_OK) Failure(false);
  return hr;
}

void CChannel8140::Fire(uint32_t message, uint32_t key, int64_t lParam) {
  // The pointer is loaded once, so the null test and the call use the same value even if
  // experiment_ changes in between.
  if (CExperiment* exp = experiment_.load()) exp->FireEvent(message, key, lParam);
}

void CChannel8140::ReportAborted(const char* operation) {
  if (!sweepInitialised_) return;  // the measurement list was done
  trace_.Printf(1, "CChannel8140::%s() - Impedance step was aborted\n", operation);
  Fire(MSG_STATUS_CHANGE, Key(), STATUS_IMPEDANCE_STEP_ABORTED);
  // Cleared after the report, so when StopSweep has told the host, SweepComplete does not tell it
  // a second time.
  sweepInitialised_ = false;
}

void CChannel8140::WrongState(const char* operation) {
  trace_.Printf(2, "CChannel8140::%s() - wrong state (%i)\n", operation, state_.load());
}

// Step changes and control codes ---------------------------------------------

HRESULT CChannel8140::StepChange(int32_t scheduleRepeat, int32_t stepNumber, int32_t stepRepeat) {
  OpScope op(trace_, lock_, "CChannel8140::StepChange");
  if (!op.Held()) return S_OK;
  if (scheduleRepeat == 0 && stepNumber == 0 && stepRepeat == 0 && dataFile_) {
    // The run's first step: the file gets its header (and maps) now.
    ImpedanceRecord none;
    // Length and count are both 0; the empty record only provides an address to pass.
    dataFile_->WriteData(InstrumentID(), static_cast<uint32_t>(number_), reinterpret_cast<const uint8_t*>(&none), 0,
                         0);
  }
  if (Step(stepNumber)) trace_.Printf(2, "CChannel8140::StepChange() - Starting impedance step %i\n", stepNumber);
  // A step whose preparation has not begun (nothing sent for it) simply
  // gives way to the new one, as when the channel was dormant.
  const bool nothingSent = state_ == IMPEDANCE_STATE_PRECALCULATING_MULTISINE && outstanding_ == 0;
  if (state_ == IMPEDANCE_STATE_LOADING_MULTISINE) {
    // The load under way is left to finish; only what follows it changes, so the new step is
    // prepared afterwards.
    nextState_ = IMPEDANCE_STATE_PRECALCULATING_MULTISINE;
  } else if (state_ == IMPEDANCE_STATE_DORMANT || nothingSent) {
    outstanding_ = 0;
    state_ = IMPEDANCE_STATE_PRECALCULATING_MULTISINE;
  } else {
    state_ = IMPEDANCE_STATE_ABORT;
    // The old step's sweep has to be wound down first. With this flag false, SweepComplete goes on
    // to prepare the step now in stepNumber_ instead of going dormant.
    sweepFinished_ = false;
  }
  // Counts the harmonic records finished in this step. The SI commands carry it, and RESUME uses
  // it to tell whether a point has been completed.
  pointBase_ = 0;
  scheduleRepeat_ = scheduleRepeat;
  stepNumber_ = stepNumber;
  stepRepeat_ = stepRepeat;
  // AbortSweep measures its waiting time from here.
  stepTick_ = NowMs();
  return S_OK;
}

HRESULT CChannel8140::ControlChannel(int32_t*, int32_t code) {
  OpScope op(trace_, lock_, "CChannel8140::ControlChannel");
  // Nothing was paused, resumed, skipped or stopped: the caller hears so.
  if (!op.Held()) return E_FAIL;
  const bool dormant = state_ == IMPEDANCE_STATE_DORMANT;
  switch (code) {
    case CHANNEL_CONTROL_PAUSE:
      if (dormant) {
        trace_.Output("CChannel8140::ControlChannel() Pause - channel dormant\n", 2);
      } else {
        trace_.Output("CChannel8140::ControlChannel() PAUSE\n", 2);
        paused_ = true;
        // state_ is left alone, so a command already sent can complete before the pause takes
        // effect.
        nextState_ = IMPEDANCE_STATE_PAUSED;
      }
      return S_OK;
    case CHANNEL_CONTROL_RESUME:
      if (!paused_) {
        trace_.Output("CChannel8140::ControlChannel() Pause - channel dormant\n", 2);
        return S_OK;
      }
      trace_.Output("CChannel8140::ControlChannel() RESUME\n", 2);
      // Above 0, points of this step have already been completed, so only the current one is
      // repeated. At 0 there is nothing to keep and the step is prepared from the start.
      if (pointBase_ != 0) nextState_ = IMPEDANCE_STATE_REDO_MEASUREMENT;
      else if (state_ != IMPEDANCE_STATE_LOADING_MULTISINE) nextState_ = IMPEDANCE_STATE_PRECALCULATING_MULTISINE;
      // While a command is outstanding, state_ and paused_ stay as they are and only nextState_
      // has changed.
      if (outstanding_ == 0) {
        state_ = nextState_;
        paused_ = false;
      }
      return S_OK;
    case CHANNEL_CONTROL_SKIPSTEP:
      if (dormant || state_ == IMPEDANCE_STATE_LOADING_MULTISINE) {
        trace_.Output("CChannel8140::ControlChannel() Skipping Step - channel dormant\n", 2);
        return S_OK;
      }
      trace_.Output("CChannel8140::ControlChannel() Skipping current Impedance Step\n", 2);
      paused_ = false;
      state_ = IMPEDANCE_STATE_ABORT;
      stepTick_ = NowMs();
      // Makes SweepComplete end in the dormant state rather than prepare the same step again.
      sweepFinished_ = true;
      // S_FALSE marks a skip that has begun; S_OK above means there was nothing to skip.
      return S_FALSE;
    case CHANNEL_CONTROL_STOP:
      if (dormant) {
        trace_.Output("CChannel8140::ControlChannel() Skipping Step - channel dormant\n", 2);
        return S_OK;
      }
      trace_.Output("CChannel8140::ControlChannel() Stopping current Impedance Step\n", 2);
      paused_ = false;
      Break();
      state_ = IMPEDANCE_STATE_ABORT;
      stepTick_ = NowMs();
      sweepFinished_ = false;
      return S_OK;
    default:
      trace_.Output("CChannel8140::ControlChannel() Invalid Control Code\n", 2);
      return E_INVALIDARG;
  }
}

// Ignores whether the command could be sent, whereas BreakMeasurement returns that result because
// AbortSweep chooses its next state by it. Neither changes outstanding_.
HRESULT CChannel8140::Break() {
  trace_.Output("CChannel8140::Break() - Sending BREAK command\n", 2);
  Send("BK!", nullptr);
  return S_OK;
}

HRESULT CChannel8140::BreakMeasurement() {
  trace_.Output("CChannel8140::BreakMeasurement() - Sending Break Measurement command\n", 2);
  return Send("BM!", nullptr);
}

// Sweep states ------------------------------------------------------------------

HRESULT CChannel8140::ResetInstrument(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::ResetInstrument");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_RESETTING_FRA) WrongState("ResetInstrument");
  if (outstanding_) trace_.Output("CChannel8140::ResetInstrument() - Last command not complete\n", 2);
  // This clears outstanding_ and makes the state dormant for a moment; both outcomes of the send
  // below set a state again.
  ResetSweepFields();
  trace_.Output("CChannel8140::ResetInstrument() - Sending BREAK command\n", 2);
  Send("BK!", nullptr);
  HRESULT hr = SendAwaited("CE;AK0;", commandID, IMPEDANCE_STATE_RESET_SENT, IMPEDANCE_STATE_SETTING_UP_PSTAT);
  if (hr != S_OK) {
    trace_.Output("CChannel8140::ResetInstrument() - Error sending command\n", 1);
    // From STOPPED, SweepComplete can close the sweep without another command to the instrument.
    state_ = IMPEDANCE_STATE_STOPPED;
  }
  return hr;
}

HRESULT CChannel8140::StartSweep(int64_t startDelayMs) {
  OpScope op(trace_, lock_, "CChannel8140::StartSweep");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_SETTING_UP_PSTAT) WrongState("StartSweep");
  FindGenGain();
  // FindGenGain may leave the error state, which has to be tested before STARTING would overwrite
  // it.
  if (state_ == IMPEDANCE_STATE_ERROR) return S_OK;
  state_ = IMPEDANCE_STATE_STARTING;
  stepTick_ = NowMs();
  startDelay_ = startDelayMs;
  return S_OK;
}

HRESULT CChannel8140::SetCurrentToVoltageFactor(double factor) {
  OpScope op(trace_, lock_, "CChannel8140::SetCurrentToVoltageFactor");
  if (!op.Held()) return S_OK;
  // Written as a negated comparison so that NaN is refused along with zero and negative factors;
  // the previous factor then stays in use.
  if (!(factor > 0) || !std::isfinite(factor)) return E_FAIL;
  currentToVoltage_ = factor;
  return S_OK;
}

HRESULT CChannel8140::ActivateImpedanceStep() {
  OpScope op(trace_, lock_, "CChannel8140::ActivateImpedanceStep");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_STARTING) WrongState("ActivateImpedanceStep");
  CImpedanceStep* s = CurrentStep();
  if (!s) {
    trace_.Output("CChannel8140::ActivateImpedanceStep() - NULL Impedance Step\n", 2);
    state_ = IMPEDANCE_STATE_ERROR;
    return S_OK;
  }
  // S_FALSE means "not yet": the state stays STARTING and the call is to be repeated. With a delay
  // of 500 ms, 499 ms still waits and 500 ms goes on.
  if (NowMs() - stepTick_ < startDelay_) return S_FALSE;
  // Only a step that is not galvanostatic and chooses its current range itself needs the DC
  // current first; SetPstatCurrent then moves it on to ACTIVE.
  state_ = !s->IsGalvanostatic() && s->autoCurrentRange ? IMPEDANCE_STATE_GETTING_DC : IMPEDANCE_STATE_ACTIVE;
  return S_OK;
}

HRESULT CChannel8140::SetPstatCurrent(double current) {
  OpScope op(trace_, lock_, "CChannel8140::SetPstatCurrent");
  if (!op.Held()) return S_FALSE;
  if (state_ != IMPEDANCE_STATE_GETTING_DC) WrongState("SetPstatCurrent");
  // Without a reading the state stays GETTING_DC, so a later call can still supply the current.
  if (current == kNoValue) return S_FALSE;
  dcCurrent_ = std::fabs(current);
  state_ = IMPEDANCE_STATE_ACTIVE;
  return S_OK;
}

bool CChannel8140::AllocateRecords(size_t count) {
  try {
    // The vector's size is the room available, while count_ says how many records are filled,
    // hence its separate reset below.
    records_.assign(count, ClearedRecord());
  } catch (const std::bad_alloc&) {
    // No room for the point's records: the caller reports the failure.
    trace_.Printf(1, "CChannel8140::AllocateRecords() - no memory for %zu records\n", count);
    records_.clear();
    return false;
  }
  count_ = 0;
  return true;
}

HRESULT CChannel8140::InitialiseSweep(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::InitialiseSweep");
  if (!op.Held()) return S_OK;
  HRESULT hr = S_OK;
  CImpedanceStep* s = CurrentStep();
  if (state_ != IMPEDANCE_STATE_ACTIVE) {
    WrongState("InitialiseSweep");
    hr = E_FAIL;
  } else if (outstanding_) {
    trace_.Output("CChannel8140::InitialiseSweep() - Last command not complete\n", 2);
    // Nothing has changed yet, so the call can be repeated once the reply is in.
    return S_FALSE;
  } else if (!s) {
    trace_.Output("CChannel8140::InitialiseSweep() - NULL Impedance Step\n", 2);
    state_ = IMPEDANCE_STATE_DORMANT;
    return S_OK;
  } else {
    // From here until SingleMeasurement finds the list done, a sweep that ends is reported as
    // aborted, including one that fails just below.
    sweepInitialised_ = true;
    // One summary record plus one per channel and harmonic. With 2 auxiliary channels that is 3 *
    // 1 + 1 = 4 without FFT, and 3 * 8 + 1 = 25 for an FFT with fftSetup 3.
    const size_t n = static_cast<size_t>(s->auxChannels + 1) * (s->IsFft() ? (size_t{1} << s->fftSetup) : 1) + 1;
    if (!AllocateRecords(n)) {
      trace_.Output("CChannel8140::InitialiseSweep() - Could not allocate reading buffer\n", 2);
      Fire(MSG_STATUS_CHANGE, Key(), STATUS_MEMORY_ALLOCATION_FAILURE);
      hr = E_OUTOFMEMORY;
    } else {
      // The set-up below sends the first point's settings from previous_, so SingleMeasurement has
      // to send only what differs from them.
      hr = s->FirstMeasurement(&previous_);
    }
  }
  if (SUCCEEDED(hr)) {
    const SImpedanceMeasurement& p = previous_;
    std::string t = "CE;AK0;";
    const auto now = WallNow();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // The remainder is turned into units of 100 ns; the 64-bit file time is then sent as its high
    // and low 32-bit halves.
    const uint64_t ft = FileTimeFromUnix(ns / 1000000000, static_cast<uint32_t>((ns % 1000000000) / 100));
    t += Fmt("TM%u,%u;", static_cast<unsigned>(ft >> 32), static_cast<unsigned>(ft & 0xFFFFFFFFu));
    t += Fmt("GP%f;SG;", s->generatorStartStopTime);
    t += Fmt("VA%f;", GeneratorAmplitude(p.amplitude, 1.0f));
    t += Fmt("WF%u;", static_cast<unsigned>(s->waveform));
    if (s->IsMultisine()) t += Fmt("ML%u;", static_cast<unsigned>(p.multisineBuffer));
    t += Fmt("FR%f;", p.frequency);
    t += Fmt("GT%u;", static_cast<unsigned>(s->generatorTransitionMode));
    // Zero cycles means integration by time, so either IC or IS is sent, not both.
    t += p.integrationCycles != 0 ? Fmt("IC%u;", static_cast<unsigned>(p.integrationCycles))
                                  : Fmt("IS%f;", p.integrationTime);
    t += Fmt("AU%u;", static_cast<unsigned>(p.autoIntegration));
    t += Fmt("MS%f;", s->measurementDelayTime);
    t += Fmt("MO%u;", static_cast<unsigned>(s->measurementMode));
    // The command counts from 1: fftSetup 3, which reserves 8 records per channel above, is sent
    // as FT4.
    t += Fmt("FT%u;", static_cast<unsigned>(s->fftSetup + 1));
    t += Fmt("TR%u;", static_cast<unsigned>(s->triggerLine));
    t += "GS0;";
    for (unsigned i = 0; i < CImpedanceStep::kInputs; ++i) {
      // Input 0 gets no CI command. With 2 auxiliary channels, inputs 1 to 3 are switched on and
      // higher ones off.
      if (i >= 1) t += Fmt("CI%u,%u;", i, i <= static_cast<unsigned>(s->auxChannels) + 1 ? 1u : 0u);
      t += Fmt("BR%u,%u;", i, s->GetBiasReject(i) ? 1u : 0u);
      t += Fmt("RA%u,%u;", i, static_cast<unsigned>(s->GetRange(i)));
    }
    for (unsigned k = 1; k <= CImpedanceStep::kOutputs; ++k)
      t += Fmt("CO%u,%u;", k, s->GetControlOutput(k - 1) ? 1u : 0u);
    t += "RG;";
    // Comes after RG, so the start/stop time set at the top applies to starting the generator and
    // the change time to the level changes between points.
    t += Fmt("GP%f;", s->generatorChangeTime);
    hr = SendAwaited(t, commandID, IMPEDANCE_STATE_INITIALISING, IMPEDANCE_STATE_INITIALISED);
    if (hr == S_OK) return hr;
    if (hr == S_FALSE) hr = E_FAIL;  // not sent: the channel is disabled
  }
  trace_.Output("CChannel8140::InitialiseSweep() - Error initialising sweep\n", 1);
  // Errors of every kind meet here, a call in the wrong state included, and the sweep is wound
  // down through AbortSweep.
  state_ = IMPEDANCE_STATE_ABORT;
  return hr;
}

HRESULT CChannel8140::SingleMeasurement(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::SingleMeasurement");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_INITIALISED && state_ != IMPEDANCE_STATE_MEASUREMENT_GOOD)
    WrongState("SingleMeasurement");
  // Has to run before GetMeasurement overwrites current_ with the next point.
  StoreRealTimeReadings();
  rangeAttempts_ = 0;
  bestRange_ = 0;
  boostAdjusted_ = false;
  CImpedanceStep* s = CurrentStep();
  if (!s) return S_OK;
  // A failure here is the normal end of the list, not an error. Clearing sweepInitialised_ keeps
  // ReportAborted silent, and sweepFinished_ lets SweepComplete go dormant.
  if (FAILED(s->GetMeasurement(&current_, -1))) {
    trace_.Output("CChannel8140::SingleMeasurement() Sweep complete\n", 2);
    state_ = IMPEDANCE_STATE_STOP;
    sweepFinished_ = true;
    sweepInitialised_ = false;
    return S_OK;
  }
  SImpedanceMeasurement& c = current_;
  const SImpedanceMeasurement& p = previous_;
  std::string t;
  const bool multisine = s->IsMultisine();
  bool stopped = false;
  // A multisine change is made with the generator stopped; the RG near the end of the text starts
  // it again.
  if (multisine && (c.frequency != p.frequency || c.amplitude != p.amplitude || c.multisineBuffer != p.multisineBuffer)) {
    t += Fmt("GP%f;SG;", s->generatorStartStopTime);
    stopped = true;
  }
  if (multisine) {
    c.appliedBoost = 1.0f;
  } else {
    c.appliedBoost = BoostLevel(c.amplitude, c.frequency, p.idealBoost, p.frequency);
    trace_.Printf(2, "CChannel8140::SingleMeasurement() - Applied Boost Level (%f)\n", c.appliedBoost);
  }
  const std::string a = c.frequency != p.frequency ? Fmt("FR%f;", c.frequency) : std::string();
  // The levels are compared as they are sent, boost included, so a new boost alone also causes a
  // VA command.
  const double gc = GeneratorAmplitude(c.amplitude, c.appliedBoost), gp = GeneratorAmplitude(p.amplitude, p.appliedBoost);
  const std::string b = gc != gp ? Fmt("VA%f;", gc) : std::string();
  // Going down in frequency the amplitude changes before the frequency.
  t += p.frequency < c.frequency ? a + b : b + a;
  // Above 1000 Hz a point integrates for at least 0.01 s. Five cycles at 2000 Hz last 0.0025 s, so
  // the point changes to integration by time; 40 cycles last 0.02 s and stay. This comes before
  // the comparison below, which must see the final values.
  if (c.frequency > 1000.0) {
    const double seconds = c.integrationCycles != 0 ? c.integrationCycles / c.frequency : c.integrationTime;
    if (seconds < 0.01) {
      c.integrationCycles = 0;
      c.integrationTime = 0.01f;
    }
  }
  if (c.integrationCycles != p.integrationCycles || c.integrationTime != p.integrationTime)
    t += c.integrationCycles != 0 ? Fmt("IC%u;", static_cast<unsigned>(c.integrationCycles))
                                  : Fmt("IS%f;", c.integrationTime);
  if (c.autoIntegration != p.autoIntegration) t += Fmt("AU%u;", static_cast<unsigned>(c.autoIntegration));
  if (multisine && c.multisineBuffer != p.multisineBuffer) t += Fmt("ML%u;", static_cast<unsigned>(c.multisineBuffer));
  if (stopped) t += Fmt("RG;GP%f;", s->generatorChangeTime);
  t += Fmt("SI%05u", pointBase_);
  trace_.Output("CChannel8140::SingleMeasurement() - Sending Measure command\n", 2);
  return SendMeasure(t, commandID, IMPEDANCE_STATE_MEASURING);
}

HRESULT CChannel8140::RestartMeasurement(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::RestartMeasurement");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_MEASUREMENT_DONE && state_ != IMPEDANCE_STATE_REDO_MEASUREMENT)
    WrongState("RestartMeasurement");
  // Drops the records of the rejected attempt. pointBase_ is unchanged, so the repeat carries the
  // same number in its SI command.
  count_ = 0;
  bestRange_ = 0;
  trace_.Output("CChannel8140::RestartMeasurement() Sending Measure command\n", 2);
  CImpedanceStep* s = CurrentStep();
  if (!s) return S_OK;
  SImpedanceMeasurement& c = current_;
  const float before = c.appliedBoost;
  // The boost is worked out again from the point's own ideal boost at its own frequency. The other
  // settings have not changed since the last attempt, so at most a new level is sent before SI.
  c.appliedBoost = s->IsMultisine() ? 1.0f : BoostLevel(c.amplitude, c.frequency, c.idealBoost, c.frequency);
  trace_.Printf(2, "CChannel8140::RestartMeasurement() - Applied Boost Level (%f)\n", c.appliedBoost);
  std::string t;
  const double g = GeneratorAmplitude(c.amplitude, c.appliedBoost);
  if (g != GeneratorAmplitude(c.amplitude, before)) t += Fmt("VA%f;", g);
  t += Fmt("SI%05u", pointBase_);
  SendMeasure(t, commandID, IMPEDANCE_STATE_MEASURING);
  return S_OK;
}

HRESULT CChannel8140::MeasurementComplete() {
  OpScope op(trace_, lock_, "CChannel8140::MeasurementComplete");
  if (!op.Held()) return S_OK;
  // Record 0 is the summary and is not written. With count_ 4, three records are written from
  // index 1 and pointBase_ grows by 3.
  if (count_ > 1 && dataFile_) {
    const int32_t r = dataFile_->WriteData(InstrumentID(), static_cast<uint32_t>(number_),
                                           reinterpret_cast<const uint8_t*>(records_.data() + 1),
                                           (count_ - 1) * sizeof(ImpedanceRecord),
                                           static_cast<uint32_t>(count_ - 1));
    if (r < 0) trace_.Printf(1, "CChannel8140::MeasurementComplete() - %zu records could not be written\n", count_ - 1);
  }
  // count_ is unsigned, so subtracting 1 from 0 would wrap round to a huge number.
  if (count_ > 0) pointBase_ += static_cast<uint32_t>(count_ - 1);
  state_ = IMPEDANCE_STATE_MEASUREMENT_GOOD;
  if (CImpedanceStep* s = CurrentStep()) {
    s->NextMeasurement(&previous_);
    // NextMeasurement is given previous_ to fill, so these four values are put back from current_,
    // where boost and integration may have been adjusted. The next point is then compared with
    // what was really used.
    previous_.appliedBoost = current_.appliedBoost;
    previous_.integrationCycles = current_.integrationCycles;
    previous_.idealBoost = current_.idealBoost;
    previous_.integrationTime = current_.integrationTime;
  }
  return S_OK;
}

HRESULT CChannel8140::AbortSweep(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::AbortSweep");
  if (!op.Held()) return S_OK;
  count_ = 0;
  if (!outstanding_) {
    trace_.Output("CChannel8140::AbortSweep() - No commands outstanding\n", 2);
    state_ = IMPEDANCE_STATE_STOP;
    return S_OK;
  }
  // Gives the outstanding command time to finish: at 1000 ms the call still returns S_FALSE, and
  // after that the measurement is broken off.
  if (NowMs() - stepTick_ <= kAbortWaitMs) {
    trace_.Output("CChannel8140::AbortSweep() - Waiting\n", 2);
    return S_FALSE;
  }
  trace_.Output("CChannel8140::AbortSweep() - Timeout waiting for command response\n", 2);
  HRESULT hr = BreakMeasurement();
  if (hr == S_OK) {
    state_ = IMPEDANCE_STATE_ABORTING;
    nextState_ = IMPEDANCE_STATE_STOP;
  } else {
    trace_.Output("CChannel8140::AbortSweep() - could not send 'BK'\n", 2);
    // Skips StopSweep, as the instrument could not be reached; SweepComplete then reports the
    // unfinished step.
    state_ = IMPEDANCE_STATE_STOPPED;
  }
  return hr;
}

HRESULT CChannel8140::StopSweep(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::StopSweep");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_STOP) WrongState("StopSweep");
  if (outstanding_) trace_.Output("CChannel8140::StopSweep() - Last command not complete\n", 2);
  // Pointers handed out by GetMeasurementData are no longer valid after this.
  records_.clear();
  count_ = 0;
  ReportAborted("StopSweep");
  HRESULT hr = SendAwaited("SG;", commandID, IMPEDANCE_STATE_STOPPING, IMPEDANCE_STATE_STOPPED);
  if (hr != S_OK) {
    trace_.Output("CChannel8140::StopSweep() - Error stopping sweep\n", 1);
    state_ = IMPEDANCE_STATE_STOPPED;
  }
  return hr;
}

// S_OK means the sweep is finished for good and S_FALSE that it is not.
HRESULT CChannel8140::SweepComplete() {
  OpScope op(trace_, lock_, "CChannel8140::SweepComplete");
  if (!op.Held()) return S_FALSE;
  if (state_ != IMPEDANCE_STATE_STOPPED) WrongState("SweepComplete");
  // A sweep whose stop command failed too ends here without StopSweep: the
  // host hears of the unfinished step all the same.
  ReportAborted("SweepComplete");
  if (sweepFinished_) {
    state_ = IMPEDANCE_STATE_DORMANT;
    return S_OK;
  }
  // If StepChange cut the sweep short, stepNumber_ already names the new step, and its preparation
  // begins here.
  state_ = CurrentStep() ? IMPEDANCE_STATE_PRECALCULATING_MULTISINE : IMPEDANCE_STATE_DORMANT;
  return S_FALSE;
}

HRESULT CChannel8140::ClearError(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::ClearError");
  if (!op.Held()) return S_OK;
  // The result can be dropped because SendMeasure has already handled a command that was not sent.
  SendMeasure("CE;", commandID, IMPEDANCE_STATE_CLEARING_ERROR);
  return S_OK;
}

}  // namespace gctl
