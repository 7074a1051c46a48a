// The sequencer's readings of a frequency point: V1 and V2 of the main
// channel and of each linked auxiliary channel, calibrated, recorded in the
// run's .fra file and shown; then the next point or the sweep's end, or the
// sweep abandoned.
#include "FraSequencer.h"

#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "FraCalibration.h"
#include "FraFileNumbers.h"
#include "FraFunc.h"
#include "FraSequencerParts.h"
#include "experiment/Exp.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "schedule/Schedule.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "shared/DbgTrace.h"
#include "shared/InstrumentCommand.h"
#include "shared/RunningExperiments.h"
#include "shared/PowerBoosterTable.h"

using namespace FraFunctions;
using platform::MsgIcon;

namespace fra {

using namespace sequencer;

namespace {
// Reads the waiting result as the (negated) phasor; false when nothing
// usable came back.
bool ReadPhasor(const AnalyserContext& analyser, int16_t n, ComplexType& out) {
  // On kNoResult the caller's phasor is left as it was. Otherwise both parts change sign, which
  // turns the phase by half a circle and keeps the magnitude: 3+j4 comes out as -3-j4, still 5.
  // The frequency in f is dropped.
  float f = 0, re = 0, im = 0;
  if (FraGetResult(analyser, n, f, re, im) == kNoResult) return false;
  out = ComplexType{-re, -im};
  return true;
}
}  // namespace

// Stores the calibrated V1 in FraVoltage[n] and goes on to state 6. ReadV2 needs that value, first
// to calibrate the current and then for the impedance, so V1 has to be read first.
FraRunSequencer::End FraRunSequencer::ReadV1(int16_t& next) {
  const int16_t n = CurrentFraIndex;
  ComplexType v;
  if (!ReadPhasor(Driver(), n, v)) return Remeasure(3, next);
  // A usable reading clears the count, so the limit in Remeasure applies to failures in a row and
  // not to the whole sweep.
  retriggers_ = 0;
  DbgBox("FRA " + I(n) + " : V1 Result = " + F(v.Real) + "+j" + F(v.Imaginary) + " V");
  FraVoltage[n] = CalVoltage(v, FraFrequency[n], context_.calibration, CurrentUnitIndex, CurrentChannelIndex);
  DbgBox("FRA " + I(n) + " : Cal'd Voltage magnitude = " + F(ComplexMag(FraVoltage[n])) + " V");
  next = 6;
  return End::Next;
}

// Sends the sequencer back to the given state until the limit is passed. The count goes up before
// the test, so kGiveUpCount failures in a row are repeated and the next one abandons the sweep. In
// that case `next` is not set and the caller gets End::Done.
FraRunSequencer::End FraRunSequencer::Remeasure(int16_t state, int16_t& next) {
  DbgBox("FRA " + I(CurrentFraIndex) + " : no usable result, measuring again");
  if (++retriggers_ > kGiveUpCount) {
    Abandon("the analyser gave no usable result");
    return End::Done;
  }
  next = state;
  return End::Next;
}

// Fills in everything about the point except Voltage and Current, which the caller sets before
// AppendRecord. The point number counts from 1, so frequency index 0 is recorded as point 1.
FraPointRecord FraRunSequencer::PointRecord(int16_t channel) const {
  MainChannelClass& ch = Channel();
  FraPointRecord r;
  r.DateTime = OleNow(context_.clock());
  r.PointNumber = static_cast<int16_t>(Analyser().CurrentFrequencyIndex() + 1);
  r.Unit = CurrentUnitIndex;
  r.Channel = channel;
  r.Step = ch.CurrentFirmwareStepNumber();
  r.StepRepeat = ch.CurrentStepRepeatNumber();
  r.ScheduleRepeat = ch.CurrentScheduleRepeatNumber();
  r.Frequency = FraFrequency[CurrentFraIndex];
  r.Status = 16;
  return r;
}

// A failed write does not stop the sweep and is not reported to the caller: each one leaves a
// trace line, and the first one also a box.
void FraRunSequencer::AppendRecord(const FraPointRecord& r) {
  const std::vector<uint8_t> bytes = FraRecordBytes(r);
  if (context_.files.WriteBinaryFile(Channel().FraFileHandle(), bytes.data(), bytes.size())) return;
  DbgBox("FRA record of unit " + I(r.Unit) + " channel " + I(r.Channel) + " could not be written");
  // Once per run: a full disk would otherwise bring a box every point.
  if (writeFailureShown_) return;
  writeFailureShown_ = true;
  Box(context_.ui(), "The impedance data of this experiment could not be written to " + Channel().FraFilename() +
          ".\r\n\r\nFurther impedance points of the experiment may be lost.",
      MsgIcon::Critical);
}

FraRunSequencer::End FraRunSequencer::ReadV2(int16_t& next) {
  const int16_t n = CurrentFraIndex;
  MainChannelClass& ch = Channel();
  StepClass& step = Step();
  // After a refused range command the state runs again on the V2 it read:
  // the analyser has no second copy of it.
  if (!haveV2_) {
    // A missing V2 goes back to state 6 and not 3, because the V1 already held in FraVoltage[n]
    // can still be used.
    if (!ReadPhasor(Driver(), n, v2_)) return Remeasure(6, next);
    if (Analyser().Model() == kModel5940) FraTurnReformatOff(Driver(), n);
    haveV2_ = true;
    retriggers_ = 0;
  }
  // These are references into the sweep's arrays, so the booster scaling further down changes
  // FraVoltage[n] and FraCurrent[n] themselves. It comes after the range decision, so a run
  // repeated after a refused range command starts from an unscaled V.
  ComplexType& V = FraVoltage[n];
  ComplexType& Ic = FraCurrent[n];
  DbgBox("FRA " + I(n) + " : V2 Result = " + F(v2_.Real) + "+j" + F(v2_.Imaginary) + " V");
  Ic = CalCurrent(context_.ui(), v2_, V, FraFrequency[n], FraRangeInUse, context_.calibration, CurrentUnitIndex, CurrentChannelIndex);
  DbgBox("FRA " + I(n) + " : Cal'd Current magnitude = " + F(ComplexMag(Ic)) + " A");

  // Ranges 0 and above 6 let the measured current choose the range. Once FraRangeAttempt reaches
  // 3, the point is recorded on the range in use, so a current on the border between two ranges
  // cannot keep the point measuring forever. The returned value may be a refused command as well
  // as a new measurement.
  if ((step.CurrentRange == 0 || step.CurrentRange > 6) && FraRangeAttempt < 3 && step.mode == ModeVoltage)
    if (const std::optional<End> again = RerangeForMeasuredCurrent(ch, step, Ic, next)) return *again;
  // The reading is now used up. If the flag stayed set, the next point would be worked out from
  // this point's V2.
  haveV2_ = false;

  ScaleForPowerBooster(ch, V, Ic);
  RecordMainPoint(ch, V, Ic);
  AuxChannelIndex = 0;
  next = 9;
  return End::Next;
}

// An auto-ranging current in voltage control: the range that holds the DC
// and the measured peak AC current. A change of range measures the point
// again (state 3); nothing when the range in use holds it.
std::optional<FraRunSequencer::End> FraRunSequencer::RerangeForMeasuredCurrent(MainChannelClass& ch,
                                                                                const StepClass& step,
                                                                                const ComplexType& Ic,
                                                                                int16_t& next) {
  const float rms = ComplexMag(Ic);
  DbgBox("RMS AC current is " + F(rms) + " A");
  FraPeakAcCurrent = rms * kPeakFactor;
  DbgBox("Peak AC current is " + F(FraPeakAcCurrent) + " A");
  FraDcCurrent = FraMeasuredDcCurrent;
  const float total = FraDcCurrent + FraPeakAcCurrent;
  DbgBox("DC + Peak AC current is " + F(total) + " A");
  FraBestRange = RangeForPeak(total, step);
  // An empty result lets ReadV2 carry on with the reading it already has.
  if (FraBestRange == FraRangeInUse) {
    DbgBox("Already on correct current range " + GetCurrentRangeName(context_.ui(), FraRangeInUse));
    return std::nullopt;
  }
  DbgBox("Setting current to range " + GetCurrentRangeName(context_.ui(), FraBestRange));
  // A refused command leaves before the range, the attempt count and haveV2_ change. The repeated
  // state therefore calibrates the same V2 with the range it was measured on, and sends the
  // command again.
  if (!Unit("RI" + I(FraBestRange) + ";", "RI" + I(FraBestRange) + " failed",
            static_cast<int16_t>(CurrentChannelIndex + 1)))
    return End::Error;
  FraRangeInUse = FraBestRange;
  ch.SetCurrentRange(FraBestRange);
  ++FraRangeAttempt;
  DbgBox("Perform another measurement");
  // This V2 belongs to the old range, so it is dropped, and state 3 measures V1 again as well.
  haveV2_ = false;
  next = 3;
  return End::Next;
}

// A power booster on the channel scales V and I by its factors for the
// ranges in use.
void FraRunSequencer::ScaleForPowerBooster(MainChannelClass& ch, ComplexType& V, ComplexType& Ic) {
  ExperimentClass& experiment = run_.ExperimentBeingRun();
  for (int b = 0; b < ExperimentClass::kPowerBoosterSlots; ++b) {
    PowerBoosterClass& booster = experiment.PowerBoosterAt(b);
    if (!Present(booster.Name()) || booster.AssignedToUnit() != CurrentUnitIndex ||
        booster.AssignedToMainChannel() != CurrentChannelIndex)
      continue;
    const float vf = GetPowerBoosterVoltageScalingFactor(context_.boosters, booster.Model());
    DbgBox("Applying voltage scaling factor to FRA V for unit " + I(CurrentUnitIndex) + ", channel " +
           I(CurrentChannelIndex) + " : " + F(vf));
    // Both parts take the same factor, so the phase is kept: with a factor of 2, 3+j4 becomes 6+j8
    // and the magnitude goes from 5 to 10.
    V = ComplexType{V.Real * vf, V.Imaginary * vf};
    // Unlike the voltage factor, this one depends on the channel's current range, which
    // RerangeForMeasuredCurrent updates through SetCurrentRange when it changes range.
    const float cf = static_cast<float>(GetPowerBoosterCurrentScalingFactor(context_.boosters, booster.Model(), ch.CurrentRange()));
    DbgBox("Applying current scaling factor to FRA V for unit " + I(CurrentUnitIndex) + ", channel " +
           I(CurrentChannelIndex) + " : " + F(cf));
    Ic = ComplexType{Ic.Real * cf, Ic.Imaginary * cf};
    break;
  }
}

// The main channel's point: its impedance, shown on the channel, recorded
// in the .fra file and plotted.
void FraRunSequencer::RecordMainPoint(MainChannelClass& ch, const ComplexType& V, const ComplexType& Ic) {
  const int16_t n = CurrentFraIndex;
  FraImpedance[n] = ComplexDiv(V, Ic);
  const float f = FraFrequency[n];
  DbgBox("FRA " + I(n) + " : " + F(f) + " Hz      " + F(ComplexMag(FraImpedance[n])) + " ohms");
  // The channel takes the new values before RefreshExperiment, so that the refresh finds this
  // point and not the one before.
  ch.SetVreal(V.Real);
  ch.SetVimag(V.Imaginary);
  ch.SetIreal(Ic.Real);
  ch.SetIimag(Ic.Imaginary);
  ch.SetFrequency(f);
  ch.SetPointNumber(Analyser().CurrentFrequencyIndex() + 1);
  ch.SetMeasuring(false);
  run_.RefreshExperiment();
  FraPointRecord r = PointRecord(CurrentChannelIndex);
  r.Voltage = V;
  r.Current = Ic;
  AppendRecord(r);
  DbgBox("Updating impedance graph : Exp " + I(run_.MySlotNumber()));
  run_.PlotPointInRealTimeFRA();
}

// Handles one auxiliary channel per run of state 9: it either moves on to a linked channel or sets
// up the current one and starts its V1 measurement. With no auxiliary channels to measure it goes
// straight to 16, as the multiplexer has not left the main channel and state 15 has nothing to put
// back.
FraRunSequencer::End FraRunSequencer::NextAuxChannel(int16_t& next) {
  UnitClass& unit = SystemUnit();
  if (Step().ImpedanceChannelSelection != 1 || unit.OptionCard() < 2) {
    next = 16;
    return End::Next;
  }
  // UsedWithMainChannel counts main channels from 1, CurrentChannelIndex from 0.
  const auto linked = [&](int k) { return unit.AuxVChannelAt(k).UsedWithMainChannel() == CurrentChannelIndex + 1; };
  unit.SetAuxVChannelIndex(AuxChannelIndex);
  // The search only moves the index; the next run of state 9 does the measuring. From index 3 with
  // 7 the next linked channel, the index becomes 7 and `next` is 9. With none left it stops at 15,
  // and `next` is 15.
  if (!linked(AuxChannelIndex)) {
    while (AuxChannelIndex < 15 && !linked(AuxChannelIndex)) ++AuxChannelIndex;
    unit.SetAuxVChannelIndex(AuxChannelIndex);
    next = linked(AuxChannelIndex) ? 9 : 15;
    return End::Next;
  }
  // Commands address auxiliary channels as 17 to 32 for index 0 to 15. The .fra record uses index
  // + 16 instead, in line with main channels, which are recorded from 0.
  const int16_t k = static_cast<int16_t>(AuxChannelIndex + 17);
  if (!Unit("FM;", "", 0)) DbgBox("CH0;FM; failed");
  if (!Unit("", "", k)) DbgBox("CHx failed");
  // One flag per unit and auxiliary channel keeps RV1 from being sent again at each frequency. It
  // is set after the command succeeds, so a refused RV1 is sent again.
  bool& rangeSet = run_.RangeCommandSent.at(static_cast<size_t>(CurrentExpUnitIndex)).at(static_cast<size_t>(AuxChannelIndex));
  if (rangeSet) {
    DbgBox("RV1 skipped");
  } else {
    if (!Unit("RV1;", "RV" + I(k) + " failed", k)) return End::Error;
    rangeSet = true;
  }
  // A refusal here is not acted on and the point goes on, whereas a refused FM ends this run with
  // an error, since the analyser would not be switched to channel k.
  Unit("FB1;", "FB1;   Bias rejection failed", k);
  DbgBox("Switching 7350 FRA multiplexer to channel " + I(k));
  if (!Unit("FM;", "FM failed", k)) return End::Error;
  next = 10;
  return StartMeasurement(false);
}

FraRunSequencer::End FraRunSequencer::ReadAuxV1(int16_t& next) {
  const int16_t n = CurrentFraIndex;
  ComplexType v;
  // The retry goes through state 9, which sets the channel up again before measuring.
  if (!ReadPhasor(Driver(), n, v)) return Remeasure(9, next);
  retriggers_ = 0;
  DbgBox("FRA " + I(n) + " : V1 Result = " + F(v.Real) + "+j" + F(v.Imaginary) + " V");
  // AuxVoltage holds one channel's value at a time; ReadAuxV2 has to use it before the next
  // channel overwrites it.
  AuxVoltage = CalAuxVoltage(v, FraFrequency[n], context_.calibration, CurrentUnitIndex, AuxChannelIndex);
  DbgBox("FRA " + I(n) + " : Cal'd Voltage magnitude = " + F(ComplexMag(AuxVoltage)) + " V");
  next = 12;
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::ReadAuxV2(int16_t& next) {
  const int16_t n = CurrentFraIndex;
  ComplexType c;
  if (!ReadPhasor(Driver(), n, c)) return Remeasure(12, next);
  retriggers_ = 0;
  if (Analyser().Model() == kModel5940) FraTurnReformatOff(Driver(), n);
  DbgBox("FRA " + I(n) + " : V2 Result = " + F(c.Real) + "+j" + F(c.Imaginary) + " V");
  // The current is calibrated with the main channel's index and the range settled by the main
  // point; no range is chosen here.
  c = CalCurrent(context_.ui(), c, AuxVoltage, FraFrequency[n], FraRangeInUse, context_.calibration, CurrentUnitIndex, CurrentChannelIndex);
  DbgBox("FRA " + I(n) + " : Cal'd Current magnitude = " + F(ComplexMag(c)) + " A");
  const ComplexType z = ComplexDiv(AuxVoltage, c);
  DbgBox("FRA " + I(n) + " : " + F(FraFrequency[n]) + " Hz      " + F(ComplexMag(z)) + " ohms");
  FraPointRecord r = PointRecord(static_cast<int16_t>(AuxChannelIndex + 16));
  r.Voltage = AuxVoltage;
  r.Current = c;
  AppendRecord(r);
  if (AuxChannelIndex == 15) {
    next = 15;
  } else {
    ++AuxChannelIndex;
    next = 9;
  }
  return End::Next;
}

// Puts the multiplexer back on the main channel after the auxiliary ones, so that the next point's
// V1 is not taken through the last of them. The final FM is the one command whose refusal stops
// the sequence.
FraRunSequencer::End FraRunSequencer::BackToMainChannel(int16_t& next) {
  const int16_t c = static_cast<int16_t>(CurrentChannelIndex + 1);
  DbgBox("Switching 7350 FRA multiplexer to channel " + I(c));
  if (!Unit("FM;", "", 0)) DbgBox("CH0;FM; failed");
  if (!Unit("", "", c)) DbgBox("CHx failed");
  Unit("FB1;", "FB1; bias rejection failed", c);
  if (!Unit("FM;", "FM failed", c)) return End::Error;
  next = 16;
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::EndOfPoint(int16_t& next) {
  FraClass& fra = Analyser();
  const int16_t n = CurrentFraIndex;
  const std::vector<float>& list = context_.frequencies.Of(n);
  // With 10 frequencies, index 8 moves on to 9 and state 2, and index 9 ends the sweep. An empty
  // list ends it at once.
  if (fra.CurrentFrequencyIndex() + 1 < static_cast<int32_t>(list.size())) {
    fra.SetCurrentFrequencyIndex(fra.CurrentFrequencyIndex() + 1);
    next = 2;
    return End::Next;
  }
  MainChannelClass& ch = Channel();
  const int16_t c = static_cast<int16_t>(CurrentChannelIndex + 1);
  // A rerun of the end after a refused command removes no second job.
  if (!endSent_) {
    DbgBox("Removing topmost job for FRA " + I(n));
    fra.RemoveTopmostJob(CurrentUnitIndex, CurrentChannelIndex);
    endSent_ = true;
  }
  // From here on a rerun repeats each step. The steps set fixed values, so doing them twice does
  // no harm, unlike removing a job.
  ch.SetDoneFra(true);
  FraSetGeneratorVoltageAmplitude(Driver(), n, 0.0f);
  DbgBox("Disconnecting FRA from outputs (FP1)");
  if (!Unit("FP1;", "FP1 failed", c)) return End::Error;
  DbgBox("Done last frequency point in sweep");
  if (!Unit("FM;", "CH0;FM; failed", 0)) return End::Error;
  context_.ui().SetStatusText(" FRA on address " + I(fra.GpibAddress()) + " finished measuring OK");
  std::string noerror = "noerror";
  if (!Unit("ST;", "ST failed", c, &noerror)) return End::Error;
  // Reached once the commands above have all been accepted; until then the analyser's status and
  // holding_ stay as they were.
  ch.SetFrequency(0);
  Step().FraSweepPoint = 0;
  System().SetFraIndex(n);
  fra.SetStatus(1);
  holding_ = false;
  return End::Done;
}

// Ends the sweep without a rerun to fall back on, so refused commands are passed over where
// EndOfPoint would return an error.
void FraRunSequencer::Abandon(const std::string& why) {
  const int16_t n = CurrentFraIndex;
  const int16_t c = static_cast<int16_t>(CurrentChannelIndex + 1);
  DbgBox("FRA " + I(n) + " : sweep of unit " + I(CurrentUnitIndex) + " channel " + I(c) + " abandoned, " + why);
  // A sweep that ends because the program ends is no news to tell.
  if (!context_.runs.ProgramEnding && !platform::ProgramIsEnding())
    Box(context_.ui(), "The impedance sweep of unit " + I(CurrentUnitIndex) + ", channel " + I(c) + " was abandoned: " +
            why + ".\r\n\r\nThe experiment goes on with the next step.",
        MsgIcon::Critical);
  if (!endSent_) Analyser().RemoveTopmostJob(CurrentUnitIndex, CurrentChannelIndex);
  endSent_ = true;
  try {
    // An exception is caught here so that the output is still disconnected and the analyser's
    // status still reset below.
    FraSetGeneratorVoltageAmplitude(Driver(), n, 0.0f);
  } catch (const std::exception& e) {
    DbgBox(std::string("FRA amplitude not set to 0 : ") + e.what());
  }
  Unit("FP1;", "FP1 failed", c);
  std::string noerror = "noerror";
  Unit("ST;", "ST failed", c, &noerror);
  Analyser().SetStatus(1);
  holding_ = false;
  context_.ui().SetStatusText("");
}

}  // namespace fra
