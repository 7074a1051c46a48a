// The measurement sequencer of a run's analyser: the job's sweep set up on
// the unit, then each frequency point started and waited on, one short
// step a tick of tmrFraMeas.
#include "FraSequencer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "FraCalibration.h"
#include "FraFileNumbers.h"
#include "FraFunc.h"
#include "FraSequencerParts.h"
#include "experiment/Exp.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "schedule/Schedule.h"
#include "session/CurrentSettings.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/Format.h"
#include "shared/InstrumentCommand.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"

using namespace FraFunctions;
using platform::MsgIcon;

namespace fra {

using namespace sequencer;

// Steps a run's analyser through a sweep as a state machine whose state is the analyser's own
// Status. Each timer tick points the hardware and experiment cursors at this run, lets RunState
// perform one step, and then stores the next status, waits, retries or gives up. SweepSetUp
// prepares the unit and fills the frequency list; FrequencyPoint, StartMeasurement and
// WaitMeasurement then work through one point, sharing FraIntegrationTime, FraFrequency and the
// wait's start time. Commands to the unit pass through Unit, which reports failure as false so
// that a set-up step can stop at the first refusal.
bool FraRunSequencer::Unit(const std::string& command, const std::string& failure, int16_t channel,
                           std::string* error) {
  // A negative channel sends the command as it stands; otherwise FraUnitCommand combines it with
  // the channel, which callers give counted from 1.
  const std::string text = channel >= 0 ? FraUnitCommand(channel, command) : command;
  std::string reply;
  if (SendInstrumentCommand(context_.commands, text, reply, CurrentUnitIndex, error)) return true;
  if (!failure.empty()) DbgBox(failure);
  return false;
}

// Call it right after a measurement is triggered: WaitMeasurement works out its deadline from
// waitStartMs_. It leaves retriggers_ alone, so repeated triggers still add up towards giving up.
void FraRunSequencer::ResetWait() {
  PendingCycles = 0;
  waitStartMs_ = context_.clock().NowMs();
}

// Performs at most one state per tick. The timer is off while the step runs and goes on again only
// on exits that want another tick, so a finished or abandoned sweep stays stopped.
void FraRunSequencer::tmrFraMeas_Timer() {
  // Once the program ends nothing more goes to the unit or the analyser:
  // the shut-down has aborted the engine's transfers.
  if (context_.runs.FraMeasurementBusy || context_.runs.ExperimentStartInProgress || context_.runs.ProgramEnding)
    return;
  tmrFraMeas.SetEnabled(false);
  // Must come after the test of FraMeasurementBusy above, which would otherwise see this tick's
  // own flag. The destructor clears it on each return below.
  Busy busy(context_.runs);
  SystemClass& system = System();
  ExperimentClass& experiment = run_.ExperimentBeingRun();
  // Has to be built before the cursors move, since it records where they stand at this moment.
  Cursors saved(system, experiment);
  system.SetUnitIndex(CurrentUnitIndex);
  system.UnitAt(CurrentUnitIndex).SetMainChannelIndex(CurrentChannelIndex);
  experiment.SetUnitIndex(CurrentExpUnitIndex);
  experiment.UnitAt(CurrentExpUnitIndex).SetMainChannelIndex(CurrentChannelIndex);
  system.SetFraIndex(CurrentFraIndex);
  experiment.SetFraIndex(CurrentExpFraIndex);

  if (run_.ExperimentFinished() || run_.ExperimentStopping()) {
    // Status 1 is the sweep set-up, so a later start goes on from there without initialising the
    // analyser again. The timer stays off.
    Analyser().SetStatus(1);
    holding_ = false;
    context_.ui().SetStatusText("");
    return;
  }
  MainChannelClass& ch = Channel();
  // The status is left untouched, so the same step runs once the channel is clear again.
  if (ch.Paused() || ch.OverRange() || ch.SafetyLimit() > 0) {
    tmrFraMeas.SetEnabled(true);
    return;
  }
  const int16_t state = Analyser().Status();
  DbgBox("tmrFRAMeas : Status = " + I(state));
  // RunState treats any number it doesn't list as the end of a point, so a status outside 0 to 16
  // has to be caught here.
  if (state < 0 || state > 16) {
    saved.Restore();
    tmrFraMeas.SetEnabled(true);
    return;
  }
  lastError_.clear();
  lastErrorNumber_ = 0;
  int16_t next = state;
  // Starting from Error means that a step which throws is handled like one that returned
  // End::Error.
  End end = End::Error;
  try {
    end = RunState(state, next);
  } catch (const platform::AppError& e) {
    // Numbers of zero or less become 5, which keeps lastErrorNumber_ above zero for anything
    // thrown. The message box below relies on that to tell an exception from a plain End::Error,
    // which shows no box.
    lastErrorNumber_ = e.Number() > 0 ? e.Number() : 5;
    lastError_ = e.what();
  } catch (const std::exception& e) {
    lastErrorNumber_ = 5;
    lastError_ = e.what();
  }
  switch (end) {
    case End::Next:
      // Progress to another state, or a completed state 16, clears the failure count. End::Stay
      // doesn't.
      if (next != state || state == 16) errorCount_ = 0;
      // The step may have moved the analyser cursor, so it is set again before the status is
      // written.
      System().SetFraIndex(CurrentFraIndex);
      Analyser().SetStatus(next);
      tmrFraMeas.SetEnabled(true);
      return;
    case End::Stay:
      tmrFraMeas.SetEnabled(true);
      return;
    case End::Done:
      return;
    case End::Error:
      break;
  }
  // Counts failures in a row of one state: failing in 3, 3 and then 5 gives 1, 2 and 1. The status
  // isn't changed, so the next tick tries the same step again.
  errorCount_ = errorState_ == state ? errorCount_ + 1 : 1;
  errorState_ = state;
  if (errorCount_ >= kGiveUpCount) {
    Abandon(state == 0 ? "the analyser could not be initialised" : "a step of the measurement kept failing");
    return;
  }
  if (!run_.ExperimentFinished() && !run_.ExperimentStopping() && lastErrorNumber_ > 0)
    Box(context_.ui(), "An error occurred whilst performing an FRA measurement\r\n\r\nError : " + I(lastErrorNumber_) + " " +
            lastError_ + "\r\n\r\nStatus : " + I(state),
        MsgIcon::Critical);
  saved.Restore();
  tmrFraMeas.SetEnabled(true);
}

// Most steps have next set before they run, which does no harm when they fail because the caller
// stores it only on End::Next. The waits and reads choose next themselves.
FraRunSequencer::End FraRunSequencer::RunState(int16_t state, int16_t& next) {
  switch (state) {
    case 0:
      if (!FraInitialise(Driver(), CurrentFraIndex)) return End::Error;
      next = 1;
      return End::Next;
    case 1:
      next = 2;
      return SweepSetUp();
    case 2:
      next = 3;
      return FrequencyPoint();
    case 3:
      next = 4;
      return StartMeasurement(false);
    case 4:
      // The number handed over must match the case label, as the wait moves on to that number plus
      // one: 4 leads to 5, 7 to 8, 10 to 11 and 13 to 14.
      return WaitMeasurement(4, false, false, next);
    case 5:
      return ReadV1(next);
    case 6:
      next = 7;
      return StartMeasurement(true);
    case 7:
      return WaitMeasurement(7, true, false, next);
    case 8:
      return ReadV2(next);
    case 9:
      return NextAuxChannel(next);
    case 10:
      return WaitMeasurement(10, false, true, next);
    case 11:
      return ReadAuxV1(next);
    case 12:
      next = 13;
      return StartMeasurement(true);
    case 13:
      return WaitMeasurement(13, true, true, next);
    case 14:
      return ReadAuxV2(next);
    case 15:
      return BackToMainChannel(next);
    default:
      return EndOfPoint(next);
  }
}

// The order matters: the current range must be settled before the amplitude is worked out, and the
// list filled before its first frequency is sent. A failure leaves the status at 1, so the whole
// set-up is repeated on the next tick.
FraRunSequencer::End FraRunSequencer::SweepSetUp() {
  MainChannelClass& ch = Channel();
  // Indexes count from 0 and the unit's channels from 1.
  const int16_t n = static_cast<int16_t>(CurrentChannelIndex + 1);
  ch.SetMeasuring(true);
  ch.Schedule().StepIndex = ch.CurrentStepNumber();
  StepClass& step = Step();
  // An empty command sends just the channel part. Failure is only logged here, whereas a refused
  // range command below ends the step.
  if (!Unit("", "", n)) DbgBox("CHx failed");
  if (!SetUpCurrentRange(ch, step, n) || !SetUpVoltageRange(ch, step, n)) return End::Error;

  // A reference to this analyser's shared list, which FrequencyPoint reads back on later ticks.
  std::vector<float>& list = context_.frequencies.Of(CurrentFraIndex);
  if (step.NumFreqPoints == 1)
    list.assign(1, step.FreqStart);
  else
    CreateLogLinList(step.LogSweep, step.FreqStart, step.FreqEnd, step.NumFreqPoints, list);
  // Guards the at(0) below; the timer catches it and reports error 9.
  if (list.empty()) throw platform::AppError(9, "The sweep has no frequency points");
  Analyser().SetCurrentFrequencyIndex(0);
  if (!Unit("", "", n)) DbgBox("CHx failed");

  // A non-zero SubType means AcLevel is in amps. The conversion uses FraRangeInUse, which
  // SetUpCurrentRange has just set.
  const float amplitude = step.SubType != 0 ? ConvertAcAmpsToVolts(context_.ui(), step.AcLevel, FraRangeInUse, context_.calibration, CurrentUnitIndex,
                                                                   CurrentChannelIndex)
                                            : step.AcLevel;
  if (!SetUpBiasRejection(step, n) || !SetUpGainAndOutputs(step, amplitude, n)) return End::Error;
  FraSetFrequency(Driver(), CurrentFraIndex, list.at(0));
  DbgBox("Switching 7350 FRA multiplexer to channel " + I(n));
  if (!Unit("FM;", "FM failed", n)) return End::Error;
  WaitDelay(context_.clock(), 2.0f);
  return End::Next;
}

// The current range that holds a peak current, no higher than an
// auto-range step's own limit (its range code above 6).
int16_t FraRunSequencer::RangeForPeak(float total, const StepClass& step) {
  std::string line;
  int16_t best = BestCurrentRange(total, &line);
  DbgBox(line);
  // Codes above 6 stand for auto-ranging up to a limit of the code minus 5. With code 9 the limit
  // is range 4, so a best range of 6 is cut to 4 and a best range of 3 is kept.
  if (step.CurrentRange > 6 && step.CurrentRange - 5 < best) best = static_cast<int16_t>(step.CurrentRange - 5);
  return best;
}

// An auto-ranging current: in voltage control the lowest range, else the
// range that holds the DC plus the peak AC current asked for.
bool FraRunSequencer::SetUpCurrentRange(MainChannelClass& ch, StepClass& step, int16_t n) {
  // Codes 1 to 6 are fixed ranges, for which no command is sent here. Zero and codes above 6 go on
  // to the auto-range branch.
  if (step.CurrentRange != 0 && step.CurrentRange <= 6) {
    DbgBox("Current is set to fixed range : " + GetCurrentRangeName(context_.ui(), step.CurrentRange));
    FraRangeInUse = step.CurrentRange;
    FraBestRange = step.CurrentRange;
    return true;
  }
  DbgBox("Current is auto-ranging");
  if (step.mode == ModeVoltage) {
    FraDcCurrent = std::fabs(ch.Current());
    DbgBox("DC current is " + F(FraDcCurrent) + " A");
    FraMeasuredDcCurrent = FraDcCurrent;
    FraRangeInUse = 1;
    FraBestRange = 1;
    if (!Unit("RI1;", "RI1 failed", n)) return false;
    ch.SetCurrentRange(1);
    return true;
  }
  DbgBox("Choosing a range to suit the requested DC and AC currents");
  FraRangeInUse = ch.CurrentRange();
  DbgBox("DC range is " + GetCurrentRangeName(context_.ui(), FraRangeInUse));
  // Zero is no usable range number, so it counts as range 1 for the comparison below.
  if (FraRangeInUse == 0) FraRangeInUse = 1;
  DbgBox("Requested DC current is " + F(step.StartLevel));
  FraDcCurrent = step.StartLevel;
  DbgBox("Requested RMS AC current is " + F(step.AcLevel));
  FraPeakAcCurrent = step.AcLevel * kPeakFactor;
  DbgBox("Peak requested AC current is " + F(FraPeakAcCurrent) + " A");
  // Magnitudes are added so that a negative DC level can't cancel the AC peak: -0.5 A DC with 0.1
  // A RMS gives 0.5 + 0.1414, about 0.641 A.
  const float total = std::fabs(FraDcCurrent) + std::fabs(FraPeakAcCurrent);
  DbgBox("Requested DC + Peak AC current is " + F(total) + " A");
  FraBestRange = RangeForPeak(total, step);
  if (FraRangeInUse == FraBestRange) {
    DbgBox("Already on correct current range");
    DbgBox("Setting current to range " + GetCurrentRangeName(context_.ui(), FraBestRange) + " to prevent range hunting");
  } else {
    DbgBox("Setting current to range " + GetCurrentRangeName(context_.ui(), FraBestRange));
  }
  // Sent even when the range is already right, because this fixes the range for the sweep. The
  // fields and the channel are updated only once the unit has accepted it.
  if (!Unit("RI" + I(FraBestRange) + ";", "RI" + I(FraBestRange) + " failed", n)) return false;
  FraRangeInUse = FraBestRange;
  ch.SetCurrentRange(FraBestRange);
  return true;
}

// Sends RV1 only for an auto-ranging step (VoltageRange 0); a fixed range is just logged.
bool FraRunSequencer::SetUpVoltageRange(MainChannelClass& ch, const StepClass& step, int16_t n) {
  if (step.VoltageRange != 0) {
    DbgBox("Voltage is set to fixed range : " + GetVoltageRangeName(context_.ui(), step.VoltageRange));
    return true;
  }
  DbgBox("Voltage is auto-ranging");
  if (!Unit("RV1;", "RV1 failed", n)) return false;
  ch.SetVoltageRange(1);
  return true;
}

// For voltage and current alike, mode 0 sends nothing of its own, mode 1 sends the 0 form, and
// mode 2 sends the 1 form followed by the level. FB1 closes the sequence if either mode is
// non-zero, otherwise FB0. Voltage mode 2 with current mode 0 gives FV1, FR with its level, then
// FB1.
bool FraRunSequencer::SetUpBiasRejection(const StepClass& step, int16_t n) {
  if (step.VoltageBiasRejectMode == 1) {
    if (!Unit("FV0;", "FV0 failed", n)) return false;
  } else if (step.VoltageBiasRejectMode == 2) {
    if (!Unit("FV1;", "FV1 failed", n)) return false;
    if (!Unit("FR" + F(step.VoltageBiasRejectLevel) + ";", "FR failed", n)) return false;
  }
  if (step.CurrentBiasRejectMode == 1) {
    if (!Unit("FI0;", "FI0 failed", n)) return false;
  } else if (step.CurrentBiasRejectMode == 2) {
    if (!Unit("FI1;", "FI1 failed", n)) return false;
    if (!Unit("FC" + F(step.CurrentBiasRejectLevel) + ";", "FC failed", n)) return false;
  }
  if (step.VoltageBiasRejectMode != 0 || step.CurrentBiasRejectMode != 0) return Unit("FB1;", "FB1 failed", n);
  return Unit("FB0;", "FB0 failed", n);
}

// The generator's amplitude with the unit's attenuator that suits it, the
// amplifiers at x1 and the FRA on the outputs.
bool FraRunSequencer::SetUpGainAndOutputs(StepClass& step, float amplitude, int16_t n) {
  const float threshold = Analyser().Model() < 2 ? 0.1f : 0.03f;
  // The choice is kept in the step as well as acted on. The generator is raised by the factor the
  // attenuator takes away: with a threshold of 0.03, 0.02 V is generated as 2 V and cut by 0.01,
  // while 0.05 V is generated as 0.5 V and cut by 0.1.
  step.FraGainX100 = amplitude < threshold;
  if (step.FraGainX100) {
    DbgBox("FRA gain is x100");
    amplitude *= 100;
    FraSetGeneratorVoltageAmplitude(Driver(), CurrentFraIndex, amplitude);
    DbgBox("7350 x0.01 attenuator switched in (FG1 command)");
    if (!Unit("FG1;", "FG1 failed", n)) return false;
  } else {
    DbgBox("FRA gain is x10");
    amplitude *= 10;
    FraSetGeneratorVoltageAmplitude(Driver(), CurrentFraIndex, amplitude);
    DbgBox("7350 x0.1 attenuator switched in (FG0 command)");
    if (!Unit("FG0;", "FG0 failed", n)) return false;
  }
  DbgBox("Voltage amplification = x1");
  step.VoltageX10 = false;
  if (!Unit("FX0;", "FX0 failed", n)) return false;
  DbgBox("Current amplification = x1");
  step.CurrentX10 = false;
  if (!Unit("FY0;", "FY0 failed", n)) return false;
  DbgBox("Connecting FRA to outputs (FP0)");
  return Unit("FP0;", "FP0 failed", n);
}

FraRunSequencer::End FraRunSequencer::FrequencyPoint() {
  FraClass& fra = Analyser();
  StepClass& step = Step();
  const std::vector<float>& list = context_.frequencies.Of(CurrentFraIndex);
  // An index past the end of the list throws, and the timer reports it as error 5.
  const float f = list.at(static_cast<size_t>(fra.CurrentFrequencyIndex()));
  FraFrequency[CurrentFraIndex] = f;
  step.FraSweepPoint = static_cast<int16_t>(fra.CurrentFrequencyIndex());
  FraSetFrequency(Driver(), CurrentFraIndex, f);
  if (step.IntegrationMode > 0) FraSetIntegrationAuto(Driver(), CurrentFraIndex, step.IntegrationMode);
  const float period = 1.0f / f;
  if (step.IntegrationSeconds) {
    FraIntegrationTime = step.IntegrationPeriod;
    // In seconds mode the time is stretched to at least one full period: at 0.1 Hz a request of 1
    // s becomes 10 s.
    if (period > FraIntegrationTime) {
      FraIntegrationTime = period;
      DbgBox("Period is longer than integration time so integration time is adjusted to " + F(FraIntegrationTime));
    }
  } else {
    // Here IntegrationPeriod is a number of cycles: 10 cycles at 50 Hz make 0.2 s.
    FraIntegrationTime = period * step.IntegrationPeriod;
  }
  // May clamp FraIntegrationTime in place, so the field afterwards holds the time the analyser was
  // given.
  FraSetIntegrationTime(Driver(), CurrentFraIndex, FraIntegrationTime);
  FraRangeAttempt = 1;
  return End::Next;
}

// The first input triggers a new measurement, whereas the second switches the source to 2, pauses
// briefly and calls FraGetChan2. Both end by restarting the wait clock for the wait state that
// follows.
FraRunSequencer::End FraRunSequencer::StartMeasurement(bool secondInput) {
  if (!secondInput) {
    if (Analyser().Model() == kModel5940) FraTurnReformatOff(Driver(), CurrentFraIndex);
    FraSetSource(Driver(), CurrentFraIndex, 1);
    FraPerformSingleMeasurement(Driver(), CurrentFraIndex);
  } else {
    FraSetSource(Driver(), CurrentFraIndex, 2);
    WaitDelay(context_.clock(), 0.1f);
    FraGetChan2(Driver(), CurrentFraIndex);
  }
  ResetWait();
  return End::Next;
}

// Polls once per call and returns, leaving the waiting to the timer. The aux flag only changes the
// status text; secondInput also decides which command is repeated when the wait runs out.
FraRunSequencer::End FraRunSequencer::WaitMeasurement(int16_t state, bool secondInput, bool aux, int16_t& next) {
  const std::string input = secondInput ? "V2" : "V1";
  DbgBox("Waiting for Fra " + I(CurrentFraIndex) + " to complete measurement on channel " + input + "...");
  UnitClass& unit = SystemUnit();
  std::string where = aux ? ", auxiliary channel " + I(AuxChannelIndex + 1) : ", channel " + I(CurrentChannelIndex + 1);
  context_.ui().SetStatusText(" FRA on address " + I(Analyser().GpibAddress()) + " measuring " + input + " at " +
                              GenerateEngineeringNumberString(FraFrequency[CurrentFraIndex], context_.decimalChar()) +
                              "Hz with unit on address " + I(unit.GpibAddress()) + ", card " +
                              I(unit.CardNumber()) + where);
  if (FraMeasurementComplete(Driver(), CurrentFraIndex) == 1) {
    next = static_cast<int16_t>(state + 1);
    return End::Next;
  }
  // A measurement re-triggers once it has had its integration time (or a
  // period, whichever is longer) and a margin, and a sweep whose analyser
  // never completes is abandoned rather than waited on for ever.
  const float f = FraFrequency[CurrentFraIndex];
  // The test on f avoids a division by zero. At 0.5 Hz with 1 s of integration the period wins, so
  // the deadline is 2000 ms plus kWaitMarginMs after the last trigger.
  const double measureS = std::max<double>(FraIntegrationTime, f > 0 ? 1.0 / f : 0.0);
  const int64_t dueMs = waitStartMs_ + static_cast<int64_t>(measureS * 1000.0) + kWaitMarginMs;
  if (context_.clock().NowMs() >= dueMs) {
    // Checked before the count goes up, so kGiveUpCount repeats are sent before the sweep is
    // abandoned. Done then keeps the timer off.
    if (retriggers_ >= kGiveUpCount) {
      Abandon("the analyser did not complete its measurement");
      return End::Done;
    }
    DbgBox("Error occured or MAX_PENDING_CYCLES reached");
    DbgBox("Sending command again");
    ++retriggers_;
    if (secondInput)
      FraGetChan2(Driver(), CurrentFraIndex);
    else
      FraPerformSingleMeasurement(Driver(), CurrentFraIndex);
    ResetWait();
  } else if (PendingCycles < kMaxPendingCycles) {
    ++PendingCycles;
  }
  next = state;
  return End::Stay;
}

}  // namespace fra
