/*
 * Runs impedance sweeps for one channel as a state machine: StepChange selects a step from steps_,
 * and the state-by-state methods then reset the analyser, start, initialise, measure, check boost
 * and range, and stop. A sending method notes the command id in outstanding_ and the state to take
 * on success in nextState_. Replies come back through ProcessData, which either moves state_ on or
 * fills records_ with measurement values. Failure turns a failed command into an error state with
 * a follow-up in nextState_, and ClearError leads there. The methods share these fields under one
 * lock, and several are polled, answering S_FALSE while they still wait.
 */
#include "control/CChannel8140.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include <pthread.h>

#include "control/CDataFileFra.h"
#include "control/CExperiment.h"
#include "control/CInstrument7350.h"
#include "control/CInstrument8140.h"
#include "control/COperationScope.h"
#include "control/EngineClock.h"

namespace gctl {
namespace {

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
  // vsnprintf cuts anything beyond 255 characters, so long commands are put together from many
  // short calls instead of one format.
  char buf[256];
  va_list a;
  va_start(a, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, a);
  va_end(a);
  return buf;
}

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2. It turns a frequency ratio that
// is slightly off, such as 2.998, into the harmonic number 3.
int64_t RoundHalfUp(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

double Magnitude(double re, double im) { return std::sqrt(re * re + im * im); }

// Full scale of the unit's current range e: 4 / 10^(e-1) A.
double FullScale(int32_t e) { return 4.0 / std::pow(10.0, e - 1); }

using OpScope = COperationScope;

ImpedanceRecord ClearedRecord() { return ImpedanceRecord{}; }

}  // namespace

CChannel8140::CChannel8140() : CChannel(kValueCount) {
  trace_.Output("CChannel8140::CChannel8140()\n", 3);
  fill_.fill(kNoValue);
  Initialise();
  // AddImpedanceStep takes steps while disabled_ is set, so a new channel begins disabled and
  // Start ends the set-up phase. Initialise does not touch this flag.
  disabled_ = true;
  trace_.Output("CChannel8140::CChannel8140() exit\n", 3);
}

CChannel8140::~CChannel8140() = default;

// Clears what belongs to one sweep attempt. It leaves retryCount_ alone on purpose of the retry
// rule: a reset repeated after a failure passes through here, and Failure must still see that it
// is the second try. Steps, records, pointBase_ and the loaded multisine also survive.
void CChannel8140::ResetSweepFields() {
  state_ = IMPEDANCE_STATE_DORMANT;
  nextState_ = IMPEDANCE_STATE_DORMANT;
  outstanding_ = 0;
  count_ = 0;
  // Range 0 in bestRange_ means that no range has been chosen for the point yet; real ranges start
  // at 1, the largest full scale.
  previousRange_ = 1, presentRange_ = 1, bestRange_ = 0, awaitedRange_ = 1, rangeAttempts_ = 0;
  stepTick_ = NowMs();
  startDelay_ = 0;
  paused_ = false;
  sweepInitialised_ = false;
  boostSlope_ = 1.0f;
  boostAdjusted_ = false;
}

// Brings the channel back to holding no steps, records or data file. It also forgets the loaded
// multisine, so the next multisine step sends its waveform again.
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
  // A factor of 1 leaves galvanostatic amplitudes unconverted until SetCurrentToVoltageFactor
  // gives the real one.
  currentToVoltage_ = 1.0;
  scheduleRepeat_ = stepRepeat_ = 0;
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

// Sends nothing here: the sweep is driven by the state methods, so the command id stays 0 and the
// result tells whether the channel is enabled (S_OK) or disabled (S_FALSE).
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

// The first file accepted stays until Initialise. A second file, or one that is not of the FRA
// type, is refused with a trace and the result is still S_OK.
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
  // Attribute 0 carries the reading key of the channel being served, and the later attributes are
  // filed under the unit and channel taken from it, so it has to be set first. Key 0x02030500
  // gives unit 3 and channel 5.
  if (attributeID == 0) servedKey_ = static_cast<uint32_t>(*v);
  const uint32_t unit = (servedKey_ >> 16) & 0xFF, channel = (servedKey_ >> 8) & 0xFF;
  // The key is already stored at this point, so it is kept even when there is no data file and the
  // call fails.
  if (!dataFile_) return E_FAIL;
  int32_t r = dataFile_->SetAttribute(unit, channel, attributeID == 0 ? -1 : attributeID, *v);
  return r;
}

HRESULT CChannel8140::GetAttribute(int32_t, Variant*) {
  trace_.Output("CChannel8140::GetAttribute() invalid argument\n", 3);
  return E_INVALIDARG;
}

// Gives null for a number outside the list and also for a gap inside it, which is how a schedule
// step without an impedance sweep looks. Callers have to test the result.
const CImpedanceStep* CChannel8140::Step(int32_t stepNumber) const {
  return stepNumber >= 0 && static_cast<size_t>(stepNumber) < steps_.size() ? steps_[stepNumber].get() : nullptr;
}

// Same rule for the present step; stepNumber_ is -1 until the first StepChange, which also gives
// null.
CImpedanceStep* CChannel8140::CurrentStep() const {
  return stepNumber_ >= 0 && static_cast<size_t>(stepNumber_) < steps_.size() ? steps_[stepNumber_].get() : nullptr;
}

// Steps can be added in any order but each number once, and not after Start. The step joins the
// list after its Set has accepted the values, so a rejected one leaves steps_ as it was.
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
  // The limit stays 0 when the instrument is not a CInstrument8140. It has to be in the step
  // before Set is called.
  if (auto* fra = dynamic_cast<CInstrument8140*>(instrument_)) fra->GetFrequencyLimit(&limit);
  step->frequencyLimit = limit;
  HRESULT hr = step->Set(measurements, options);
  if (FAILED(hr)) {
    trace_.Output("CChannel8140::AddImpedanceStep() - Failed to set-up Impedance step\n", 2);
    return hr;
  }
  // The list grows to fit the number and the new places below it stay null: adding step 4 to an
  // empty list makes five entries, of which 0 to 3 are gaps.
  if (steps_.size() <= static_cast<size_t>(stepNumber)) steps_.resize(static_cast<size_t>(stepNumber) + 1);
  steps_[static_cast<size_t>(stepNumber)] = std::move(step);
  return S_OK;
}

// Lends the channel's own buffer, which stays owned here and is valid until a sweep start, a stop
// or Initialise replaces or clears it. The count includes record 0, which holds the point's peak
// current and not a result.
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
  // The id is passed on for S_OK alone. S_FALSE also counts as succeeded for the SUCCEEDED macro,
  // but it stands for a command that was not sent.
  if (commandID) *commandID = hr == S_OK ? id : 0;
  return hr;
}

// On failure state_, nextState_ and outstanding_ stay untouched, so the caller decides where a
// failed send leads; each caller tests the result for that reason.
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

// Unlike SendAwaited it handles a failed send itself and leaves nextState_ alone on success.
// ClearError depends on that, because nextState_ then still holds the place to continue after the
// error.
HRESULT CChannel8140::SendMeasure(const std::string& text, int32_t* commandID, int32_t state) {
  int32_t id = 0;
  HRESULT hr = Send(text, &id);
  outstanding_ = id;
  if (commandID) *commandID = id;
  // The state is set before the send result is looked at, since Failure picks its action from
  // state_: a measure command that could not be sent is then treated as a failure in MEASURING.
  state_ = state;
  // A command that never left has no reply to wait for.
  if (hr != S_OK) Failure(false);
  return hr;
}

void CChannel8140::Fire(uint32_t message, uint32_t key, int64_t lParam) {
  // The pointer is loaded once, so the null test and the call use the same experiment even if the
  // channel is released in between.
  if (CExperiment* exp = experiment_.load()) exp->FireEvent(message, key, lParam);
}

void CChannel8140::ReportAborted(const char* operation) {
  if (!sweepInitialised_) return;  // the measurement list was done
  trace_.Printf(1, "CChannel8140::%s() - Impedance step was aborted\n", operation);
  Fire(MSG_STATUS_CHANGE, Key(), STATUS_IMPEDANCE_STEP_ABORTED);
  // Clearing the flag makes the event fire once per sweep, although StopSweep and SweepComplete
  // both call this on the normal way out.
  sweepInitialised_ = false;
}

// Traces and changes nothing. Most callers carry on after it, so a wrong state is noted but does
// not block the call.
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
    // A length of 0 with a valid pointer writes no record; the call is made for its effect on the
    // file alone.
    dataFile_->WriteData(InstrumentID(), static_cast<uint32_t>(number_), reinterpret_cast<const uint8_t*>(&none), 0);
  }
  if (Step(stepNumber)) trace_.Printf(2, "CChannel8140::StepChange() - Starting impedance step %i\n", stepNumber);
  if (state_ == IMPEDANCE_STATE_LOADING_MULTISINE) {
    // A waveform load in progress is not interrupted. Its reply leads to PRECALCULATING_MULTISINE,
    // where the new step number is looked at.
    nextState_ = IMPEDANCE_STATE_PRECALCULATING_MULTISINE;
  } else if (state_ == IMPEDANCE_STATE_DORMANT) {
    outstanding_ = 0;
    state_ = IMPEDANCE_STATE_PRECALCULATING_MULTISINE;
  } else {
    // A sweep of the earlier step is still running, so it is aborted first. With sweepFinished_
    // false, SweepComplete then goes on to the new step instead of going dormant.
    state_ = IMPEDANCE_STATE_ABORT;
    sweepFinished_ = false;
  }
  // Point numbers start again at 1 for the new step. A zero here also tells RESUME that no point
  // of this step has been completed.
  pointBase_ = 0;
  scheduleRepeat_ = scheduleRepeat;
  stepNumber_ = stepNumber;
  stepRepeat_ = stepRepeat;
  // AbortSweep measures its waiting time from this tick, so it has to be renewed whenever an abort
  // begins.
  stepTick_ = NowMs();
  return S_OK;
}

HRESULT CChannel8140::ControlChannel(int32_t*, int32_t code) {
  OpScope op(trace_, lock_, "CChannel8140::ControlChannel");
  if (!op.Held()) return S_OK;
  const bool dormant = state_ == IMPEDANCE_STATE_DORMANT;
  switch (code) {
    case CHANNEL_CONTROL_PAUSE:
      if (dormant) {
        trace_.Output("CChannel8140::ControlChannel() Pause - channel dormant\n", 2);
      } else {
        trace_.Output("CChannel8140::ControlChannel() PAUSE\n", 2);
        paused_ = true;
        // state_ is left as it is: the command under way runs to its reply, and ProcessDT or
        // ProcessResult then moves the channel to PAUSED.
        nextState_ = IMPEDANCE_STATE_PAUSED;
      }
      return S_OK;
    case CHANNEL_CONTROL_RESUME:
      if (!paused_) {
        trace_.Output("CChannel8140::ControlChannel() Pause - channel dormant\n", 2);
        return S_OK;
      }
      trace_.Output("CChannel8140::ControlChannel() RESUME\n", 2);
      // With points already completed the interrupted one is measured again. With none, the step
      // begins again from the multisine check.
      if (pointBase_ != 0) nextState_ = IMPEDANCE_STATE_REDO_MEASUREMENT;
      else if (state_ != IMPEDANCE_STATE_LOADING_MULTISINE) nextState_ = IMPEDANCE_STATE_PRECALCULATING_MULTISINE;
      // With a command still outstanding the resume is left to its reply, which finds nextState_
      // changed from PAUSED, clears paused_ and takes that state.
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
      // Marks the sweep as done, so that SweepComplete leaves the channel dormant after the abort
      // and does not begin the same step again.
      sweepFinished_ = true;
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

HRESULT CChannel8140::Break() {
  trace_.Output("CChannel8140::Break() - Sending BREAK command\n", 2);
  // Sent without keeping the id: no state waits for the reply to BK, and outstanding_ still
  // belongs to the earlier command.
  Send("BK!", nullptr);
  return S_OK;
}

HRESULT CChannel8140::BreakMeasurement() {
  trace_.Output("CChannel8140::BreakMeasurement() - Sending Break Measurement command\n", 2);
  // The send result is returned here because AbortSweep chooses between ABORTING and STOPPED by
  // it.
  return Send("BM!", nullptr);
}

// Sweep states ------------------------------------------------------------------

HRESULT CChannel8140::ResetInstrument(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::ResetInstrument");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_RESETTING_FRA) WrongState("ResetInstrument");
  if (outstanding_) trace_.Output("CChannel8140::ResetInstrument() - Last command not complete\n", 2);
  // This also sets outstanding_ to 0, so a late reply to an earlier command no longer matches in
  // ProcessDT and is ignored.
  ResetSweepFields();
  trace_.Output("CChannel8140::ResetInstrument() - Sending BREAK command\n", 2);
  Send("BK!", nullptr);
  HRESULT hr = SendAwaited("CE;AK0;", commandID, IMPEDANCE_STATE_RESET_SENT, IMPEDANCE_STATE_SETTING_UP_PSTAT);
  if (hr != S_OK) {
    trace_.Output("CChannel8140::ResetInstrument() - Error sending command\n", 1);
    // With the reset not sent there is no reply to come. STOPPED hands over to SweepComplete,
    // which reports and ends the sweep.
    state_ = IMPEDANCE_STATE_STOPPED;
  }
  return hr;
}

HRESULT CChannel8140::StartSweep(int64_t startDelayMs) {
  OpScope op(trace_, lock_, "CChannel8140::StartSweep");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_SETTING_UP_PSTAT) WrongState("StartSweep");
  // The gain is worked out from the step's amplitudes and currentToVoltage_, so for a
  // galvanostatic step the factor has to be set before this call.
  FindGenGain();
  if (state_ == IMPEDANCE_STATE_ERROR) return S_OK;
  state_ = IMPEDANCE_STATE_STARTING;
  stepTick_ = NowMs();
  startDelay_ = startDelayMs;
  return S_OK;
}

HRESULT CChannel8140::SetCurrentToVoltageFactor(double factor) {
  OpScope op(trace_, lock_, "CChannel8140::SetCurrentToVoltageFactor");
  if (!op.Held()) return S_OK;
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  // The earlier factor stays in force after a refusal.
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
  // Polled until the start delay has passed; S_FALSE means ask again, with the state unchanged.
  if (NowMs() - stepTick_ < startDelay_) return S_FALSE;
  // Automatic current ranging adds the DC current to the AC peak, so a potentiostatic step with
  // that option first waits for SetPstatCurrent. Other steps can measure at once.
  state_ = !s->IsGalvanostatic() && s->autoCurrentRange ? IMPEDANCE_STATE_GETTING_DC : IMPEDANCE_STATE_ACTIVE;
  return S_OK;
}

HRESULT CChannel8140::SetPstatCurrent(double current) {
  OpScope op(trace_, lock_, "CChannel8140::SetPstatCurrent");
  if (!op.Held()) return S_FALSE;
  if (state_ != IMPEDANCE_STATE_GETTING_DC) WrongState("SetPstatCurrent");
  // No reading is available yet: the state stays GETTING_DC and the caller can try again with a
  // later one.
  if (current == kNoValue) return S_FALSE;
  // The range depends on the size of the current and not its direction, so -0.3 A counts as 0.3 A.
  dcCurrent_ = std::fabs(current);
  state_ = IMPEDANCE_STATE_ACTIVE;
  return S_OK;
}

// Running out of memory is turned into a false result, so InitialiseSweep can report it to the
// host and abort instead of letting the exception out.
bool CChannel8140::AllocateRecords(size_t count) {
  try {
    records_.assign(count, ClearedRecord());
  } catch (const std::bad_alloc&) {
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
    return S_FALSE;
  } else if (!s) {
    trace_.Output("CChannel8140::InitialiseSweep() - NULL Impedance Step\n", 2);
    state_ = IMPEDANCE_STATE_DORMANT;
    return S_OK;
  } else {
    // Set before the buffer is allocated and the command sent, so that a sweep failing during its
    // set-up is reported to the host as aborted too.
    sweepInitialised_ = true;
    // One record per input and FFT line, plus record 0 for the peak current. With one auxiliary
    // channel and fftSetup 10 that is 2 * 1024 + 1 = 2049 records; without FFT it is 3.
    const size_t n = static_cast<size_t>(s->auxChannels + 1) * (s->IsFft() ? (size_t{1} << s->fftSetup) : 1) + 1;
    if (!AllocateRecords(n)) {
      trace_.Output("CChannel8140::InitialiseSweep() - Could not allocate reading buffer\n", 2);
      Fire(MSG_STATUS_CHANGE, Key(), STATUS_MEMORY_ALLOCATION_FAILURE);
      hr = E_OUTOFMEMORY;
    } else {
      // previous_ stands for the settings the analyser holds. The full set is sent from it below,
      // and SingleMeasurement later sends just the differences to it.
      hr = s->FirstMeasurement(&previous_);
    }
  }
  if (SUCCEEDED(hr)) {
    const SImpedanceMeasurement& p = previous_;
    std::string t = "CE;AK0;";
    const auto now = EngineClock().WallNow();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // The time goes out as a Windows file time, which counts 100 ns units, so the nanosecond
    // remainder is divided by 100: half a second becomes 5000000. The command carries it as two
    // 32-bit halves, high part first.
    const uint64_t ft = FileTimeFromUnix(ns / 1000000000, static_cast<uint32_t>((ns % 1000000000) / 100));
    t += Fmt("TM%u,%u;", static_cast<unsigned>(ft >> 32), static_cast<unsigned>(ft & 0xFFFFFFFFu));
    // The start and stop time is in force around SG and RG. The second GP after RG replaces it
    // with the change time used between points.
    t += Fmt("GP%f;SG;", s->generatorStartStopTime);
    // The first amplitude goes out without boost, since no point has been measured to judge one
    // by.
    t += Fmt("VA%f;", GeneratorAmplitude(p.amplitude, 1.0f));
    t += Fmt("WF%u;", static_cast<unsigned>(s->waveform));
    if (s->IsMultisine()) t += Fmt("ML%u;", static_cast<unsigned>(p.multisineBuffer));
    t += Fmt("FR%f;", p.frequency);
    t += Fmt("GT%u;", static_cast<unsigned>(s->generatorTransitionMode));
    t += p.integrationCycles != 0 ? Fmt("IC%u;", static_cast<unsigned>(p.integrationCycles))
                                  : Fmt("IS%f;", p.integrationTime);
    t += Fmt("AU%u;", static_cast<unsigned>(p.autoIntegration));
    t += Fmt("MS%f;", s->measurementDelayTime);
    t += Fmt("MO%u;", static_cast<unsigned>(s->measurementMode));
    t += Fmt("FT%u;", static_cast<unsigned>(s->fftSetup + 1));
    t += Fmt("TR%u;", static_cast<unsigned>(s->triggerLine));
    t += "GS0;";
    for (unsigned i = 0; i < CImpedanceStep::kInputs; ++i) {
      // Inputs not in use are switched off explicitly, so a sweep with fewer channels does not
      // inherit them. With auxChannels 1, inputs 1 and 2 get a 1 and higher ones a 0. Input 0 has
      // no CI command.
      if (i >= 1) t += Fmt("CI%u,%u;", i, i <= static_cast<unsigned>(s->auxChannels) + 1 ? 1u : 0u);
      t += Fmt("BR%u,%u;", i, s->GetBiasReject(i) ? 1u : 0u);
      t += Fmt("RA%u,%u;", i, static_cast<unsigned>(s->GetRange(i)));
    }
    // The command counts outputs from 1, the step from 0.
    for (unsigned k = 1; k <= CImpedanceStep::kOutputs; ++k)
      t += Fmt("CO%u,%u;", k, s->GetControlOutput(k - 1) ? 1u : 0u);
    t += "RG;";
    t += Fmt("GP%f;", s->generatorChangeTime);
    hr = SendAwaited(t, commandID, IMPEDANCE_STATE_INITIALISING, IMPEDANCE_STATE_INITIALISED);
    if (hr == S_OK) return hr;
    if (hr == S_FALSE) hr = E_FAIL;  // not sent: the channel is disabled
  }
  trace_.Output("CChannel8140::InitialiseSweep() - Error initialising sweep\n", 1);
  // Reached for a wrong state, a failed allocation, an empty measurement list or a failed send.
  // AbortSweep finds nothing outstanding in most of these cases and goes straight to STOP.
  state_ = IMPEDANCE_STATE_ABORT;
  return hr;
}

HRESULT CChannel8140::SingleMeasurement(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::SingleMeasurement");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_INITIALISED && state_ != IMPEDANCE_STATE_MEASUREMENT_GOOD)
    WrongState("SingleMeasurement");
  // Has to come first: the records of the last point are published here and count_ goes back to 0,
  // which makes room for the new point.
  StoreRealTimeReadings();
  rangeAttempts_ = 0;
  bestRange_ = 0;
  boostAdjusted_ = false;
  CImpedanceStep* s = CurrentStep();
  if (!s) return S_OK;
  // A failure to get the present measurement is taken as the end of the list. Clearing
  // sweepInitialised_ then keeps StopSweep from reporting a finished sweep as aborted.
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
  // A multisine point that changes frequency, amplitude or buffer is set up between SG and RG,
  // while a plain sine is changed as it runs.
  if (multisine && (c.frequency != p.frequency || c.amplitude != p.amplitude || c.multisineBuffer != p.multisineBuffer)) {
    t += Fmt("GP%f;SG;", s->generatorStartStopTime);
    stopped = true;
  }
  if (multisine) {
    c.appliedBoost = 1.0f;
  } else {
    // Predicts the boost for this point from the ideal boost of the last one, carried to the new
    // frequency with the slope learnt so far.
    c.appliedBoost = BoostLevel(c.amplitude, c.frequency, p.idealBoost, p.frequency);
    trace_.Printf(2, "CChannel8140::SingleMeasurement() - Applied Boost Level (%f)\n", c.appliedBoost);
  }
  const std::string a = c.frequency != p.frequency ? Fmt("FR%f;", c.frequency) : std::string();
  // Compares the levels after gain, boost and limit. Two points that both end at the limit need no
  // VA command even if their amplitudes differ.
  const double gc = GeneratorAmplitude(c.amplitude, c.appliedBoost), gp = GeneratorAmplitude(p.amplitude, p.appliedBoost);
  const std::string b = gc != gp ? Fmt("VA%f;", gc) : std::string();
  // Going down in frequency the amplitude changes before the frequency.
  t += p.frequency < c.frequency ? a + b : b + a;
  // Above 1 kHz a point integrates for at least 10 ms. Ten cycles at 5000 Hz last 2 ms, so the
  // cycle count is set to 0 and a time of 0.01 s is used instead.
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
  // The point base doubles as a tag: ProcessDT recognises a failed measurement by the number
  // echoed after SI. A base of 12 is sent as SI00012.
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
  // Drops the records of the attempt being repeated, so the point is stored once. rangeAttempts_
  // and boostAdjusted_ are kept, which limits how often a point can be repeated.
  count_ = 0;
  bestRange_ = 0;
  trace_.Output("CChannel8140::RestartMeasurement() Sending Measure command\n", 2);
  CImpedanceStep* s = CurrentStep();
  if (!s) return S_OK;
  SImpedanceMeasurement& c = current_;
  const float before = c.appliedBoost;
  // Both frequencies are the same, so the slope has no effect and the level is the ideal boost
  // itself within its limits.
  c.appliedBoost = s->IsMultisine() ? 1.0f : BoostLevel(c.amplitude, c.frequency, c.idealBoost, c.frequency);
  trace_.Printf(2, "CChannel8140::RestartMeasurement() - Applied Boost Level (%f)\n", c.appliedBoost);
  std::string t;
  const double g = GeneratorAmplitude(c.amplitude, c.appliedBoost);
  if (g != GeneratorAmplitude(c.amplitude, before)) t += Fmt("VA%f;", g);
  t += Fmt("SI%05u", pointBase_);
  // The result is not passed on because SendMeasure has already put a failed send into the error
  // state.
  SendMeasure(t, commandID, IMPEDANCE_STATE_MEASURING);
  return S_OK;
}

HRESULT CChannel8140::MeasurementComplete() {
  OpScope op(trace_, lock_, "CChannel8140::MeasurementComplete");
  if (!op.Held()) return S_OK;
  // Record 0 is skipped, as it holds the peak current and no result. A failed write is traced and
  // the sweep goes on.
  if (count_ > 1 && dataFile_) {
    const int32_t r = dataFile_->WriteData(InstrumentID(), static_cast<uint32_t>(number_),
                                           reinterpret_cast<const uint8_t*>(records_.data() + 1),
                                           (count_ - 1) * sizeof(ImpedanceRecord));
    if (r < 0) trace_.Printf(1, "CChannel8140::MeasurementComplete() - %zu records could not be written\n", count_ - 1);
  }
  // Record 0 is not counted: a base of 4 with count_ 3 becomes 6. The test keeps an unsigned count
  // of 0 from wrapping. count_ itself stays, because SingleMeasurement still has to publish these
  // records.
  if (count_ > 0) pointBase_ += static_cast<uint32_t>(count_ - 1);
  state_ = IMPEDANCE_STATE_MEASUREMENT_GOOD;
  if (CImpedanceStep* s = CurrentStep()) {
    s->NextMeasurement(&previous_);
    // These four fields can differ from the step's list, since boost and integration are adjusted
    // while measuring. Copying the values really used keeps the next comparison with the
    // analyser's settings true.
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
  // Called again and again while waiting: the outstanding command gets kAbortWaitMs from stepTick_
  // to answer by itself before a break is sent.
  if (NowMs() - stepTick_ <= kAbortWaitMs) {
    trace_.Output("CChannel8140::AbortSweep() - Waiting\n", 2);
    return S_FALSE;
  }
  trace_.Output("CChannel8140::AbortSweep() - Timeout waiting for command response\n", 2);
  HRESULT hr = BreakMeasurement();
  if (hr == S_OK) {
    // The next reply or measurement packet ends this state and leads to STOP.
    state_ = IMPEDANCE_STATE_ABORTING;
    nextState_ = IMPEDANCE_STATE_STOP;
  } else {
    trace_.Output("CChannel8140::AbortSweep() - could not send 'BK'\n", 2);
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
  // Frees the buffer, so pointers lent by GetMeasurementData end here.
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

HRESULT CChannel8140::SweepComplete() {
  OpScope op(trace_, lock_, "CChannel8140::SweepComplete");
  if (!op.Held()) return S_FALSE;
  if (state_ != IMPEDANCE_STATE_STOPPED) WrongState("SweepComplete");
  // A sweep whose stop command failed too ends here without StopSweep: the
  // host hears of the unfinished step all the same.
  ReportAborted("SweepComplete");
  // A finished or skipped sweep rests in DORMANT with S_OK. Otherwise the present step, which
  // StepChange may have replaced meanwhile, is started from the multisine check and S_FALSE is
  // returned.
  if (sweepFinished_) {
    state_ = IMPEDANCE_STATE_DORMANT;
    return S_OK;
  }
  state_ = CurrentStep() ? IMPEDANCE_STATE_PRECALCULATING_MULTISINE : IMPEDANCE_STATE_DORMANT;
  return S_FALSE;
}

HRESULT CChannel8140::ClearError(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::ClearError");
  if (!op.Held()) return S_OK;
  // The reply takes the channel to nextState_, which Failure has set to the retry or to the stop.
  SendMeasure("CE;", commandID, IMPEDANCE_STATE_CLEARING_ERROR);
  return S_OK;
}

// Ranging, generator gain and boost --------------------------------------------

float CChannel8140::BoostLevel(float a, double f, float c, double f0) const {
  const CImpedanceStep* s = CurrentStep();
  if (!s) return c;
  if (!s->boostEnabled) return 1.0f;
  // Frequencies below 5000 Hz count as 5000, so with both points below it the boost is 1. Above it
  // the boost follows a power law: 2 at 10 kHz with slope 0.5 becomes about 2.83 at 20 kHz.
  const double f1 = std::max(f, 5000.0), f2 = std::max(f0, 5000.0);
  if (f1 == 5000.0 && f2 == 5000.0) return 1.0f;
  double b = c * std::pow(f1 / f2, static_cast<double>(boostSlope_));
  b = std::clamp(b, 1.0, 30.0);
  const double a1 = s->IsGalvanostatic() ? a * currentToVoltage_ : a;
  const double gain = generatorX100_ ? 100.0 : 10.0;
  // Keeps the boosted level within the generator limit of 3: amplitude 0.2 at gain 10 allows a
  // boost of 1.5. This follows the clamp, so a large amplitude can bring the result below 1.
  if (a1 > 0) b = std::min(b, 3.0 / gain / a1);
  return static_cast<float>(b);
}

double CChannel8140::GeneratorAmplitude(float a, float b) const {
  const CImpedanceStep* s = CurrentStep();
  if (!s) return a;
  double v = s->IsGalvanostatic() ? a * currentToVoltage_ : a;
  // Turns the wanted amplitude into the generator level: 0.05 with boost 2 and gain 10 gives 1.0.
  // A multisine gets no boost and the lower limit of 1, a plain sine may reach 3.
  if (!s->IsMultisine() && s->boostEnabled) v *= b;
  v *= generatorX100_ ? 100.0 : 10.0;
  return std::min(v, s->IsMultisine() ? 1.0 : 3.0);
}

HRESULT CChannel8140::FindGenGain() {
  CImpedanceStep* s = CurrentStep();
  if (!s) {
    trace_.Output("CChannel8140::FindGenGain() - NULL Impedance Step\n", 2);
    state_ = IMPEDANCE_STATE_ERROR;
    return S_OK;
  }
  trace_.Output("CChannel8140::FindGenGain() - Finding best generator attenuator setting\n", 2);
  // Has to be cleared before the loop, because BoostLevel limits the boost by the gain in use and
  // the search assumes x10.
  generatorX100_ = false;
  double largest = 0;
  SImpedanceMeasurement p;
  // Goes through the whole list until the step has no further measurement, since one gain serves
  // the entire sweep.
  for (int32_t i = 0; SUCCEEDED(s->GetMeasurement(&p, i)); ++i) {
    double a = p.amplitude;
    if (s->boostEnabled) a *= BoostLevel(p.amplitude, p.frequency, 1.0f, 1.0);
    if (s->IsGalvanostatic()) a *= currentToVoltage_;
    largest = std::max(largest, a);
  }
  const double limit = s->IsMultisine() ? 1.0 : 3.0;
  // The higher gain is taken when even the largest level fits: 0.03 * 100 is 3 and passes for a
  // sine, 0.05 * 100 is 5 and leaves x10. The small factor lets a level exactly at the limit pass
  // despite rounding.
  generatorX100_ = largest * 100.0 <= limit * 1.000001;
  trace_.Output(generatorX100_ ? "CChannel8140::FindGenGain() - using x100 Gain\n"
                               : "CChannel8140::FindGenGain() - using x10 Gain\n",
                2);
  return S_OK;
}

HRESULT CChannel8140::CheckMeasurement() {
  OpScope op(trace_, lock_, "CChannel8140::CheckMeasurement");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_CHECKING_RANGE) WrongState("CheckMeasurement");
  // The normal outcome, set first; a needed boost change further down replaces it with
  // REDO_MEASUREMENT, and the range is then judged after the repeat.
  state_ = IMPEDANCE_STATE_RANGE_CHECKED;
  CImpedanceStep* s = CurrentStep();
  if (!s) {
    trace_.Output("CChannel8140::CheckMeasurement() - NULL Impedance Step\n", 2);
    state_ = IMPEDANCE_STATE_ERROR;
    return S_OK;
  }
  if (s->IsMultisine() || count_ < 2) return S_OK;
  const ImpedanceRecord& r1 = records_[1];
  // Boost is judged by the controlled quantity: current for a galvanostatic step, voltage
  // otherwise.
  const double m = s->IsGalvanostatic() ? Magnitude(r1.currentReal, r1.currentImaginary)
                                        : Magnitude(r1.voltageReal, r1.voltageImaginary);
  SImpedanceMeasurement& c = current_;
  const SImpedanceMeasurement& p = previous_;
  const double r = c.amplitude / m;
  // A point that measured nothing (or nothing finite) teaches nothing about
  // the boost: the level and its slope stay as they were.
  if (!(m > 0) || !std::isfinite(r)) {
    trace_.Output("CChannel8140::CheckMeasurement() - No measured amplitude: boost kept\n", 2);
    return S_OK;
  }
  // Asking for 0.010 and measuring 0.005 at boost 1.5 gives r = 2 and an ideal boost of 3.
  c.idealBoost = static_cast<float>(r * c.appliedBoost);
  trace_.Printf(2, "CChannel8140::CheckMeasurement() - Ideal Boost Level (%f)\n", c.idealBoost);
  if (c.frequency != p.frequency) {
    // The exponent between two points: an ideal boost rising from 2 to 2.83 while the frequency
    // doubles gives 0.5. Values that are not finite leave the slope alone, and the limits of -1
    // and 1 keep one odd point from throwing the next prediction far off.
    const double slope = std::log(static_cast<double>(c.idealBoost) / p.idealBoost) / std::log(c.frequency / p.frequency);
    if (std::isfinite(slope)) boostSlope_ = static_cast<float>(std::clamp(slope, -1.0, 1.0));
  }
  // One adjustment per point and range, so that the measurement cannot swing between two boosts
  // for ever.
  if (!boostAdjusted_) {
    if (r > 1.4) {
      // A repeat is worth it when a higher level is really available. With the boost already at
      // its limit the weak point is accepted.
      if (c.appliedBoost < BoostLevel(c.amplitude, c.frequency, c.idealBoost, c.frequency)) {
        boostAdjusted_ = true;
        state_ = IMPEDANCE_STATE_REDO_MEASUREMENT;
        trace_.Output("CChannel8140::CheckMeasurement() - Increase Boost: Redo measurement\n", 2);
      }
    } else if (r < 0.75 && c.appliedBoost > 1) {
      boostAdjusted_ = true;
      state_ = IMPEDANCE_STATE_REDO_MEASUREMENT;
      trace_.Output("CChannel8140::CheckMeasurement() - Deccrease Boost: Redo measurement\n", 2);
    }
  }
  return S_OK;
}

// S_OK means keep the present range and S_FALSE means change to the one in *range. The decision is
// made once per measurement and remembered in bestRange_.
HRESULT CChannel8140::GetBestRange(int32_t* range) {
  OpScope op(trace_, lock_, "CChannel8140::GetBestRange");
  if (!op.Held()) return S_OK;
  const int32_t state = state_;
  if (state != IMPEDANCE_STATE_RANGE_CHECKED && state != IMPEDANCE_STATE_CHANGE_RANGE) {
    state_ = IMPEDANCE_STATE_ERROR;
    trace_.Printf(2, "CChannel8140::GetBestRange() - WRONG STATE (%i)\n", state);
    return S_OK;
  }
  CImpedanceStep* s = CurrentStep();
  if (!s) {
    state_ = IMPEDANCE_STATE_ERROR;
    trace_.Output("CChannel8140::GetBestRange() - Null Impedance step\n", 2);
    return S_OK;
  }
  if (bestRange_ != 0) {
    if (range) *range = bestRange_;
    // When asked again during a range change the same answer is given and the state stays
    // CHANGE_RANGE, so the change under way is not disturbed.
    if (state != IMPEDANCE_STATE_CHANGE_RANGE) state_ = IMPEDANCE_STATE_MEASUREMENT_DONE;
    return bestRange_ != presentRange_ ? S_FALSE : S_OK;
  }
  if (s->IsGalvanostatic() || !s->autoCurrentRange) {
    if (range) *range = presentRange_;
    state_ = IMPEDANCE_STATE_MEASUREMENT_DONE;
    return S_OK;
  }
  if (count_ < 2) {
    state_ = IMPEDANCE_STATE_MEASUREMENT_DONE;
    return S_OK;
  }
  // Record 0 carries the peak current of the first packet in currentReal and 0 in the imaginary
  // part, so this is the size of the peak.
  const double ac = Magnitude(records_[0].currentReal, records_[0].currentImaginary);
  const double total = dcCurrent_ + ac;
  trace_.Printf(2, "DC, AC, Total:\t%g\t%g\t%g\n", dcCurrent_, ac, total);
  // A higher number is a more sensitive range, so minimumCurrentRange is the upper end of the
  // search. Range 6 is not used above 2000 Hz.
  int32_t top = s->minimumCurrentRange;
  if (top == 6 && current_.frequency > 2000.0) top = 5;
  // Searches from the most sensitive range down until the full scale exceeds the total. For 0.05 A
  // from range 4, full scales of 0.004 and 0.04 A are too small and range 2 with 0.4 A is chosen.
  // Range 1 is the last resort, whatever the current.
  int32_t e = top;
  while (e > 1 && FullScale(e) <= total) --e;
  trace_.Printf(2, "Prev, Pres, Best :\t%i\t%i\t%i\n", previousRange_, presentRange_, e);
  HRESULT result = S_OK;
  if (rangeAttempts_ >= kMaxRangeAttempts) {
    rangeAttempts_ = 0;
    if (range) *range = presentRange_;
  } else {
    int32_t out = e;
    // The best range is the one just left, so the choice would swing back and forth. The less
    // sensitive of the two is taken, and setting the attempts to the maximum makes it final for
    // this point.
    if (rangeAttempts_ > 0 && e == previousRange_) {
      out = std::min(previousRange_, presentRange_);
      rangeAttempts_ = kMaxRangeAttempts;
    }
    bestRange_ = out;
    if (range) *range = out;
    if (out == presentRange_) {
      previousRange_ = presentRange_;
    } else {
      result = S_FALSE;
      // The level may come out differently in the new range, so the boost may be adjusted once
      // more.
      boostAdjusted_ = false;
    }
  }
  state_ = IMPEDANCE_STATE_MEASUREMENT_DONE;
  return result;
}

HRESULT CChannel8140::PrepareForRangeChange(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::PrepareForRangeChange");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_MEASUREMENT_DONE) WrongState("PrepareForRangeChange");
  // Sends nothing; the state alone tells the caller that the range can now be switched, after
  // which WaitForRange follows.
  state_ = IMPEDANCE_STATE_CHANGE_RANGE;
  return S_OK;
}

HRESULT CChannel8140::WaitForRange(int32_t range) {
  OpScope op(trace_, lock_, "CChannel8140::WaitForRange");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_CHANGE_RANGE) trace_.Output("CChannel8140::WaitForRange() - Came from wrong state\n", 1);
  ++rangeAttempts_;
  previousRange_ = presentRange_;
  awaitedRange_ = range;
  // If the channel is already in the wanted range no change will be announced, so the measurement
  // is repeated at once instead of waiting.
  state_ = presentRange_ == range ? IMPEDANCE_STATE_REDO_MEASUREMENT : IMPEDANCE_STATE_WAITING_FOR_RANGE;
  return S_OK;
}

HRESULT CChannel8140::CurrentRangeChange(int32_t range) {
  OpScope op(trace_, lock_, "CChannel8140::CurrentRangeChange");
  if (!op.Held()) return S_OK;
  // The range is noted in any state, but the wait ends for the awaited range alone; passing
  // through another one on the way does not restart the measurement.
  presentRange_ = range;
  if (state_ == IMPEDANCE_STATE_WAITING_FOR_RANGE && range == awaitedRange_) state_ = IMPEDANCE_STATE_REDO_MEASUREMENT;
  return S_OK;
}

// Multisine loading ------------------------------------------------------------

void CChannel8140::GenerateMultisineCommands(std::string& text, const CImpedanceStep& s) {
  std::string mask;
  s.GetHarmonicsMask(mask);
  if (mask.empty()) {
    text += Fmt("MU%u;MP0;", static_cast<unsigned>(s.multisineExponent));
  } else {
    // Adding bit 16 to the exponent goes together with MP1 and the mask pieces: exponent 10 is
    // sent as 26.
    text += Fmt("MU%u;MP1;", static_cast<unsigned>(s.multisineExponent | 16));
    unsigned piece = 0;
    // The mask is cut from its end into pieces of 16, numbered from 0. With 40 characters, piece 0
    // is characters 24 to 39, piece 1 is 8 to 23 and piece 2 the first 8.
    for (size_t end = mask.size(); end > 0; end = end > 16 ? end - 16 : 0, ++piece) {
      const size_t begin = end > 16 ? end - 16 : 0;
      text += Fmt("MF%u,%s;", piece, mask.substr(begin, end - begin).c_str());
    }
  }
  SImpedanceMeasurement m0;
  if (FAILED(s.GetMeasurement(&m0, 0))) return;
  text += Fmt("FR%f;MB%u;", m0.frequency, static_cast<unsigned>(m0.multisineBuffer));
  if (m0.multisineBuffer == 1) return;
  SImpedanceMeasurement m1;
  // A list with a single measurement has no second waveform, so buffer 1 is given one at 1 Hz.
  if (FAILED(s.GetMeasurement(&m1, 1))) {
    m1.frequency = 1.0;
    m1.multisineBuffer = 1;
  }
  text += Fmt("FR%f;MB%u;", m1.frequency, static_cast<unsigned>(m1.multisineBuffer));
}

HRESULT CChannel8140::CalculateMultisineWaveform(int32_t* commandID) {
  if (commandID) *commandID = 0;
  OpScope op(trace_, lock_, "CChannel8140::CalculateMultisineWaveform");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_PRECALCULATING_MULTISINE) {
    WrongState("CalculateMultisineWaveform");
    trace_.Output("CChannel8140::CalculateMultisineWaveform() - Error Sending commands\n", 1);
    state_ = IMPEDANCE_STATE_ABORT;
    return E_FAIL;
  }
  if (outstanding_) {
    trace_.Output("CChannel8140::CalculateMultisineWaveform() - Last command not complete\n", 2);
    return S_FALSE;
  }
  std::string text;
  int32_t chosen = -1;
  CImpedanceStep* cur = CurrentStep();
  // A plain sine step needs no waveform and goes straight on to the reset.
  if (cur && !cur->IsMultisine()) {
    chosen = stepNumber_;
  } else {
    // Otherwise the next multisine step from here on is looked for, so its waveform can be loaded
    // ahead of time while the schedule is in a step without a sweep.
    for (size_t i = stepNumber_ < 0 ? 0 : static_cast<size_t>(stepNumber_); i < steps_.size(); ++i) {
      if (!steps_[i] || !steps_[i]->IsMultisine()) continue;
      chosen = static_cast<int32_t>(i);
      const CImpedanceStep* loaded = Step(loadedMultisineStep_);
      if (!(multisineLoaded_ && loaded && steps_[i]->UsesSameMultisineWaveformsAs(*loaded))) {
        trace_.Output("CChannel8140::CalculateMultisineWaveform() - Generating Multisine Waveform(s)\n", 3);
        // Stays false until the reply confirms the load, so a failed load is sent again and not
        // taken as present.
        multisineLoaded_ = false;
        loadedMultisineStep_ = chosen;
        GenerateMultisineCommands(text, *steps_[i]);
      }
      break;
    }
  }
  // If step 2 has no sweep and step 4 is multisine, the load at step 2 ends in DORMANT. At step 4
  // the waveform is found loaded, no text is built, and the channel goes directly to the reset.
  const int32_t after = chosen == stepNumber_ && chosen >= 0 ? IMPEDANCE_STATE_RESETTING_FRA : IMPEDANCE_STATE_DORMANT;
  if (text.empty()) {
    state_ = after;
    outstanding_ = 0;
    return S_OK;
  }
  HRESULT hr = SendAwaited(text, commandID, IMPEDANCE_STATE_LOADING_MULTISINE, after);
  if (hr != S_OK) {
    trace_.Output("CChannel8140::CalculateMultisineWaveform() - Error Sending commands\n", 1);
    state_ = IMPEDANCE_STATE_ABORT;
  }
  return hr;
}

// Replies --------------------------------------------------------------------------

HRESULT CChannel8140::ProcessData(std::string_view packet, size_t& position, uint8_t* out, size_t capacity) {
  OpScope op(trace_, lock_, "CChannel8140::ProcessData");
  if (!op.Held()) return S_OK;
  if (packet.empty()) {
    trace_.Output("CChannel8140::ProcessData() Invalid Argument\n", 2);
    return E_INVALIDARG;
  }
  // Traced without stopping, because nothing is written to the output buffer here; results go to
  // records_.
  if (!out || capacity == 0) trace_.Output("CChannel8140::ProcessData() Bad Output buffer\n", 2);
  const uint32_t type = FraTypeId(packet);
  if (IsFraResponseType(type)) {
    position += kFraResponseSize;
    return ProcessResponse(type, FraResponseText(packet));
  }
  if (IsFraMeasurementType(type)) {
    SMeasurementPacket p;
    const FraParse parsed = ParseMeasurementPacket(packet, p);
    if (parsed == FraParse::Short) {
      // Never read past the end: the packet is dropped whole, but a last
      // packet still ends the point's wait.
      trace_.Output("CChannel8140::ProcessData() Measurement Data Length is wrong\n", 2);
      position += packet.size();
      const uint32_t status = FraMeasurementStatus(packet);
      if ((status & FRA_PACKET_LAST) && state_ == IMPEDANCE_STATE_MEASURING && !paused_) EndPacketWait(status);
      return S_OK;
    }
    if (parsed == FraParse::BadValues)
      COutputDebug::Emit(Fmt("%08x: %s", static_cast<unsigned>(pthread_self()), "BAD RESULTS FOUND *********************\n"));
    const size_t size = FraMeasurementSize(static_cast<uint32_t>(p.n));
    position += size;
    if (size != packet.size()) trace_.Output("CChannel8140::ProcessData() Measurement Data Length is wrong\n", 2);
    return ProcessResult(p);
  }
  // Type 2001 is passed over without a trace. The rest of the packet is consumed either way, so
  // the caller's position moves on.
  if (type != 2001) trace_.Output("CChannel8140::ProcessData() Unknown Type ID\n", 2);
  position += packet.size();
  return S_OK;
}

HRESULT CChannel8140::ProcessResponse(uint32_t typeId, const std::string& text) {
  // The reply code is the low 16 bits of the type. Codes 104, 105 and 107 can move the sweep on;
  // the others are traced at most.
  const int32_t code = static_cast<int32_t>(typeId & 0xFFFF);
  switch (code) {
    case 0: case 101: case 102: case 103: case 108: case 256: case 512: break;
    case 1: case 2: case 3:
      trace_.Printf(2, "CChannel8140::ProcessResponse() - Bad command: (%s)\n", text.c_str());
      break;
    case 104: case 105: case 107: ProcessDT(code, text); break;
    case 257: case 258: case 259: case 513: case 514: case 515:
      trace_.Printf(2, "CChannel8140::ProcessResponse() - Query or Immediate command failed: (%s)\n", text.c_str());
      break;
    default: trace_.Printf(2, "CChannel8140::ProcessResponse() - Unknown response code (%i)\n", code); break;
  }
  return S_OK;
}

HRESULT CChannel8140::ProcessDT(int32_t code, const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  const std::string t = start == std::string::npos ? std::string() : text.substr(start);
  int id = 0;
  unsigned si = 0;
  if (std::sscanf(t.c_str(), "DT%i", &id) == 1) {
    // A reply to an older command, or any reply when nothing is awaited, leaves the sweep alone.
    if (id != outstanding_ || id == 0) return S_OK;
    outstanding_ = 0;
  } else if (std::sscanf(t.c_str(), "SI%05u", &si) == 1) {
    // The echoed number has to be the present point base; a failure belonging to an earlier point
    // is ignored.
    if (si != pointBase_) return S_OK;
    trace_.Output("CChannel8140::ProcessDT() - SI failed or aborted\n", 2);
    outstanding_ = 0;
  } else {
    return S_OK;
  }
  if (code == 104) {
    Failure(true);
    return S_OK;
  }
  if (paused_) {
    trace_.Output("CChannel8140::ProcessDT() - Channel Paused\n", 2);
    // RESUME may have come while the command was running. nextState_ then holds the place to
    // continue and the pause ends here; otherwise the channel enters PAUSED and paused_ stays set.
    if (nextState_ != IMPEDANCE_STATE_PAUSED) paused_ = false;
    state_ = nextState_;
  }
  switch (state_) {
    case IMPEDANCE_STATE_LOADING_MULTISINE:
      multisineLoaded_ = true;
      state_ = nextState_;
      retryCount_ = 0;
      break;
    case IMPEDANCE_STATE_RESET_SENT:
    case IMPEDANCE_STATE_INITIALISING:
    case IMPEDANCE_STATE_WAITING_FOR_RANGE:
    case IMPEDANCE_STATE_ABORTING:
    case IMPEDANCE_STATE_STOPPING:
      state_ = nextState_;
      retryCount_ = 0;
      break;
    case IMPEDANCE_STATE_ABORT:
      state_ = IMPEDANCE_STATE_STOP;
      retryCount_ = 0;
      break;
    // retryCount_ is not cleared here, unlike in the other cases: the retry is still to come, and
    // a second failure has to be recognised. MEASURING is not listed because its last data packet
    // ends it.
    case IMPEDANCE_STATE_CLEARING_ERROR: state_ = nextState_; break;
    default: break;
  }
  return S_OK;
}

HRESULT CChannel8140::CommandFailed(int32_t, const std::string&) {
  OpScope op(trace_, lock_, "CChannel8140::CommandFailed");
  if (!op.Held()) return S_OK;
  Failure(false);
  return S_OK;
}

// The failure table: one failure is retried once, a second stops the sweep.
void CChannel8140::Failure(bool reportedByFra) {
  const int32_t state = state_;
  // A failure reported while paused changes nothing, so the state to resume from is kept.
  if (state == IMPEDANCE_STATE_PAUSED) return;
  auto retry = [&](int32_t next) {
    nextState_ = next;
    ++retryCount_;
    // ERROR is a stop on the way: ClearError sends CE and its reply leads to the state stored in
    // nextState_.
    state_ = IMPEDANCE_STATE_ERROR;
  };
  auto giveUp = [&] {
    retryCount_ = 0;
    nextState_ = IMPEDANCE_STATE_STOP;
    state_ = IMPEDANCE_STATE_ERROR;
  };
  auto errorThen = [&](int32_t stateAfter, int32_t next) {
    state_ = stateAfter;
    nextState_ = next;
  };
  const bool first = retryCount_ == 0;
  switch (state) {
    case IMPEDANCE_STATE_LOADING_MULTISINE:
      // A refusal by the analyser is worth a second try, while a command that did not get through
      // gives up at once. The reset and the range wait follow the same rule.
      if (first) reportedByFra ? retry(IMPEDANCE_STATE_PRECALCULATING_MULTISINE) : giveUp();
      else errorThen(IMPEDANCE_STATE_ERROR, reportedByFra ? IMPEDANCE_STATE_DORMANT : IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_RESET_SENT:
      if (first) reportedByFra ? retry(IMPEDANCE_STATE_RESETTING_FRA) : giveUp();
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_INITIALISING:
      // Retried whatever the cause: ACTIVE runs the whole initialisation again, with its full set
      // of settings.
      if (first) retry(IMPEDANCE_STATE_ACTIVE);
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_MEASURING:
      if (first) retry(IMPEDANCE_STATE_INITIALISED);
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_WAITING_FOR_RANGE:
      if (first) reportedByFra ? retry(IMPEDANCE_STATE_CHANGE_RANGE) : giveUp();
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_STOPPING:
      if (first) retry(IMPEDANCE_STATE_STOP);
      else if (reportedByFra) errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOPPED);
      else errorThen(IMPEDANCE_STATE_STOPPED, IMPEDANCE_STATE_STOPPED);
      break;
    case IMPEDANCE_STATE_CLEARING_ERROR:
      // Clearing the error failed itself, so it is tried again with the same destination in
      // nextState_.
      if (first) retry(nextState_);
      else if (reportedByFra) errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOPPED);
      else errorThen(IMPEDANCE_STATE_STOPPED, IMPEDANCE_STATE_STOPPED);
      break;
    default:
      if (first) giveUp();
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
  }
}

std::vector<int32_t> CChannel8140::HarmonicIndices(uint32_t typeId, size_t valueCount, double base, double pointFrequency) {
  // A plain result holds the bias at index 0 and the measured point at index 1.
  if (typeId == kFraMeasurementType) return {1};
  std::vector<int32_t> out;
  if (!(base > 0)) return out;
  // The distance in FFT lines between two harmonics: a base of 0.5 Hz and a point at 2 Hz give 4.
  const int64_t k = RoundHalfUp(pointFrequency / base);
  // A packet whose spacing is more than twice the point's frequency holds
  // no harmonic of it.
  if (k < 1) return out;
  const int64_t n = static_cast<int64_t>(valueCount);
  // The highest multiple of k not above n - k. With 16 values and k = 4 this is 12, and the loop
  // returns 12, 8 and 4, the fundamental last.
  const int64_t top = (n - k) / k * k;
  for (int64_t i = top; i >= k && i > 0; i -= k) out.push_back(static_cast<int32_t>(i));
  return out;
}

void CChannel8140::EndPacketWait(uint32_t status) {
  // A point can arrive in several packets, so the one marked as last ends the wait and passes the
  // point to CheckMeasurement.
  if (status & FRA_PACKET_LAST) {
    outstanding_ = 0;
    state_ = IMPEDANCE_STATE_CHECKING_RANGE;
  }
}

HRESULT CChannel8140::ProcessResult(const SMeasurementPacket& p) {
  if (paused_) {
    trace_.Output("CChannel8140::ProcessResult() - Channel Paused\n", 2);
    // As in ProcessDT, a resume given meanwhile ends the pause here. The packet itself is then
    // discarded by the state checks below, and the point is measured again.
    if (nextState_ != IMPEDANCE_STATE_PAUSED) paused_ = false;
    outstanding_ = 0;
    state_ = nextState_;
  }
  if (state_ == IMPEDANCE_STATE_ABORT) {
    state_ = IMPEDANCE_STATE_STOP;
    return S_OK;
  }
  if (state_ == IMPEDANCE_STATE_ABORTING) {
    state_ = nextState_;
    return S_OK;
  }
  if (state_ != IMPEDANCE_STATE_MEASURING) {
    trace_.Printf(2, "CChannel8140::ProcessResult() - wrong state (%i) Measurements discarded\n", state_.load());
    return S_OK;
  }
  CImpedanceStep* s = CurrentStep();
  if (!s) {
    trace_.Output("CChannel8140::ProcessResult() - ImpedanceStep not defined - Measurements discarded\n", 2);
    return S_OK;
  }
  trace_.Output("CChannel8140::ProcessResult() - Measurement result\n", 2);
  const SImpedanceMeasurement& c = current_;
  const std::vector<int32_t> indices = HarmonicIndices(p.typeId, p.current.values.size(), p.baseFrequency, c.frequency);
  HRESULT hr = S_OK;
  if (records_.empty()) {
    trace_.Output("CChannel8140::ProcessResult() - Too many readings for a measurement\n", 2);
    EndPacketWait(p.status);
    return E_FAIL;
  }
  // The first packet of a point fills record 0, whose currentReal takes the peak current that
  // GetBestRange reads later. Results start at record 1.
  if (count_ == 0) {
    records_[0] = ClearedRecord();
    records_[0].channel = static_cast<uint16_t>(p.voltage.inputChannel);
    records_[0].currentReal = p.current.peak;
    count_ = 1;
  }
  if (count_ + 1 > records_.size()) {
    trace_.Output("CChannel8140::ProcessResult() - Too many readings for a measurement\n", 2);
    EndPacketWait(p.status);
    return E_FAIL;
  }
  // The FRA's clock: Windows file time, UTC.
  const uint64_t ft = p.timeStamp;
  // Windows file time counts 100 ns units from 1601, so ten million make a second and the offset
  // leads to the Unix epoch. A remainder of 1234567 units is 123 ms.
  const int64_t unixSeconds = static_cast<int64_t>(ft / 10000000ull) - static_cast<int64_t>(kFileTimeUnixOffsetSeconds);
  const int32_t ms = static_cast<int32_t>((ft % 10000000ull) / 10000ull);
  const double date = LocalOleDate(unixSeconds) + ms / 86400000.0;
  // Formatting the dates takes some work, so it is skipped when nobody traces at this level.
  if (trace_.Wants(2)) {
    const auto pcSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(EngineClock().WallNow().time_since_epoch()).count();
    if (std::llabs(pcSeconds - unixSeconds) > 3) trace_.Output("CChannel8140::ProcessResult() - Time Difference:\n\n", 2);
    trace_.Printf(2, "CChannel8140::ProcessResult() - PC Time:  \t%s\n",
                  CInstrument7350::FormatCalDate(LocalOleDate(pcSeconds)).c_str());
    trace_.Printf(2, "CChannel8140::ProcessResult() - FRA Time: \t%s.%02i\n",
                  CInstrument7350::FormatCalDate(LocalOleDate(unixSeconds)).c_str(), ms / 10);
    trace_.Printf(2, "CChannel8140::ProcessResult() - Status: \t%i\n", static_cast<int>(p.status));
    trace_.Printf(2, "CChannel8140::ProcessResult() - Ranges: \t%i\t%i\n", p.current.range, p.voltage.range);
    trace_.Printf(2, "CChannel8140::ProcessResult() - Peak: \t%g\t%g\n", p.current.peak, p.voltage.peak);
    if (!p.current.values.empty() && !p.voltage.values.empty())
      trace_.Printf(2, "CChannel8140::ProcessResult() - Bias: \t%g\t%g\n", p.current.values[0].real(),
                    p.voltage.values[0].real());
  }
  int32_t flags = p.typeId != kFraMeasurementType ? IMPEDANCE_RECORD_FFT : 0;
  if (p.status & FRA_PACKET_STOPPED) {
    trace_.Output("CChannel8140::ProcessResult() - Measurement Stopped\n", 2);
    state_ = IMPEDANCE_STATE_STOP;
  }
  if (p.status & FRA_PACKET_TIMEOUT) trace_.Output("CChannel8140::ProcessResult() - Timeout\n", 2);
  if (p.status & FRA_PACKET_OVERRANGE_REF) {
    trace_.Output("CChannel8140::ProcessResult() - Overrange Ref\n", 2);
    // Overrange values are still stored, with a flag in their status. The event goes out under
    // servedKey_, the key set through attribute 0, and not under the channel's own Key().
    flags |= IMPEDANCE_RECORD_CURRENT_OVERRANGE;
    Fire(MSG_SAFETY_LIMIT, servedKey_, 11);
  }
  if (p.status & FRA_PACKET_OVERRANGE_MEAS) {
    trace_.Output("CChannel8140::ProcessResult() - Overrange Meas\n", 2);
    flags |= IMPEDANCE_RECORD_VOLTAGE_OVERRANGE;
    Fire(MSG_SAFETY_LIMIT, servedKey_, 12);
  }
  if (p.status & FRA_PACKET_AUTOINT_UNFINISHED) {
    trace_.Output("CChannel8140::ProcessResult() - Auto integrate not finished\n", 2);
    flags |= IMPEDANCE_RECORD_AUTOINT_UNFINISHED;
    Fire(MSG_SAFETY_LIMIT, servedKey_, 13);
  }
  uint16_t wanted = 0;
  bool firstIndex = true;
  for (int32_t i : indices) {
    // Room is checked before every record: a packet never writes past the buffer.
    if (count_ >= records_.size()) {
      trace_.Output("CChannel8140::ProcessResult() - Too many readings for a measurement\n", 2);
      hr = E_FAIL;
      break;
    }
    if (static_cast<size_t>(i) >= p.current.values.size()) continue;
    ImpedanceRecord& r = records_[count_];
    r = ClearedRecord();
    r.dateTime = date;
    // Continues the numbering of the step: a base of 6 with two wanted harmonics before this one
    // gives 9. Harmonics stored but not wanted do not advance it.
    r.pointNumber = static_cast<uint16_t>(pointBase_ + wanted + 1);
    r.channel = static_cast<uint16_t>(p.voltage.inputChannel);
    // Steps and repeats are counted from 0 here and from 1 in the record.
    r.step = static_cast<int16_t>(stepNumber_ + 1);
    r.stepRepeat = stepRepeat_ + 1;
    r.scheduleRepeat = scheduleRepeat_ + 1;
    r.amplitude = c.amplitude;
    r.frequency = p.baseFrequency * i;
    // Voltage and current are both negated, so the impedance, their quotient, is unaffected.
    r.voltageReal = -static_cast<double>(p.voltage.values[i].real());
    r.voltageImaginary = -static_cast<double>(p.voltage.values[i].imag());
    r.currentReal = -static_cast<double>(p.current.values[i].real());
    r.currentImaginary = -static_cast<double>(p.current.values[i].imag());
    r.voltageRange3315 = static_cast<int16_t>(p.voltage.range);
    r.currentRange3315 = static_cast<int16_t>(p.current.range);
    if (firstIndex) {
      trace_.Printf(2, "CChannel8140::ProcessResult() - Result: \t%g\t%g\t%g\t%g\n", r.currentReal, r.currentImaginary,
                    r.voltageReal, r.voltageImaginary);
      trace_.Printf(2, "CChannel8140::ProcessResult() - Result Mag: \t%g\t%g\n",
                    Magnitude(r.currentReal, r.currentImaginary), Magnitude(r.voltageReal, r.voltageImaginary));
      firstIndex = false;
    }
    const int32_t h = static_cast<int32_t>(RoundHalfUp(r.frequency / c.frequency));
    bool keep = false;
    if (s->KeepHarmonic(h)) {
      if (s->IsHarmonicEnabled(h)) {
        flags |= IMPEDANCE_RECORD_WANTED_HARMONIC;
        keep = true;
        ++wanted;
      } else if (s->storeAllHarmonics) {
        // flags carries over from one harmonic to the next, so the mark of an earlier wanted one
        // has to be taken off.
        flags &= ~IMPEDANCE_RECORD_WANTED_HARMONIC;
        keep = true;
      }
    }
    r.status = flags;
    // A record that is not kept stays in place uncounted, and the next harmonic overwrites it.
    if (keep) ++count_;
  }
  EndPacketWait(p.status);
  return hr;
}

HRESULT CChannel8140::StoreRealTimeReadings() {
  const CImpedanceStep* s = CurrentStep();
  if (count_ <= 1) {
    // Nothing has been measured yet, as at the start of a sweep. The mark waits in fill_ and goes
    // out with the first published point.
    fill_[REALTIME_READINGS_3315_FIRST_MEASUREMENT] = 1.0;
    count_ = 0;
    return S_OK;
  }
  const ImpedanceRecord& r1 = records_[1];
  fill_[REALTIME_READINGS_3315_FREQUENCY] = r1.frequency;
  fill_[REALTIME_READINGS_3315_PSTAT] = r1.unit;
  fill_[REALTIME_READINGS_3315_PSTAT_CHANNEL] = r1.channel;
  fill_[REALTIME_READINGS_3315_TIME] = r1.dateTime;
  // FFT results are not published as live readings; count_ is cleared all the same to make room
  // for the next point.
  if (s && s->IsFft()) {
    fill_[REALTIME_READINGS_3315_FIRST_MEASUREMENT] = kNoValue;
    count_ = 0;
    return S_OK;
  }
  // Each record takes four places: record 1 fills 4 to 7, record 2 fills 8 to 11. The second
  // condition stops before a group would run past the end of the set.
  for (size_t i = 1; i < count_ && 4 * i + 3 < kValueCount; ++i) {
    fill_[4 * i] = records_[i].voltageReal;
    fill_[4 * i + 1] = records_[i].voltageImaginary;
    fill_[4 * i + 2] = records_[i].currentReal;
    fill_[4 * i + 3] = records_[i].currentImaginary;
  }
  readings_.Publish(fill_.data(), fill_.size(), {REALTIME_READINGS_3315_FIRST_MEASUREMENT});
  // Emptied after publishing, so that values of a point with more records do not show up in the
  // next one.
  fill_.fill(kNoValue);
  count_ = 0;
  return S_OK;
}

}  // namespace gctl
