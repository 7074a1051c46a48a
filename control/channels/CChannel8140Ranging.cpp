// The FRA channel's ranging, generator gain, boost and multisine loading.
#include "control/channels/CChannel8140.h"

#include <algorithm>
#include <cmath>

#include "control/channels/CChannel8140Helpers.h"
#include "control/datafiles/CDataFileFra.h"
#include "control/experiments/CExperiment.h"
#include "control/instruments/CInstrument7350.h"
#include "control/instruments/CInstrument8140.h"
#include "control/threads/COperationScope.h"
#include "control/interface/EngineClock.h"

namespace gctl {
using namespace channel8140;

// Ranging, generator gain and boost --------------------------------------------

float CChannel8140::BoostLevel(float a, double f, float c, double f0) const {
  // Carries a boost c known at f0 over to f along the learned slope, as c * (f / f0)^boostSlope_.
  // With c 2 at 5000 Hz and slope 0.5, 20000 Hz gives 2 * 4^0.5 = 4. Without a step, c comes back
  // unchanged.
  const CImpedanceStep* s = CurrentStep();
  if (!s) return c;
  if (!s->boostEnabled) return 1.0f;
  // Frequencies below 5000 Hz count as 5000, so when both lie at or below it the answer is 1
  // whatever c is.
  const double f1 = std::max(f, 5000.0), f2 = std::max(f0, 5000.0);
  if (f1 == 5000.0 && f2 == 5000.0) return 1.0f;
  double b = c * std::pow(f1 / f2, static_cast<double>(boostSlope_));
  b = std::clamp(b, 1.0, 30.0);
  const double a1 = s->IsGalvanostatic() ? a * currentToVoltage_ : a;
  const double gain = generatorX100_ ? 100.0 : 10.0;
  // The generator's ceiling of 3.0 is divided by gain and amplitude: 0.01 at gain 100 leaves 3 /
  // 100 / 0.01 = 3. This cap follows the clamp, so it wins over the lower bound of 1.
  if (a1 > 0) b = std::min(b, 3.0 / gain / a1);
  return static_cast<float>(b);
}

// Turns a point's amplitude and boost into the level before the attenuator: 0.01 boosted by 2 at
// x100 gives 2.0. A multisine ignores b and is capped at 1.0 instead of 3.0.
double CChannel8140::GeneratorAmplitude(float a, float b) const {
  const CImpedanceStep* s = CurrentStep();
  if (!s) return a;
  double v = s->IsGalvanostatic() ? a * currentToVoltage_ : a;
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
  // BoostLevel reads this flag for its own cap, so the search has to start from x10 and not from
  // the result of the last search.
  generatorX100_ = false;
  double largest = 0;
  SImpedanceMeasurement p;
  // The loop ends when GetMeasurement fails past the last point. One gain serves the whole step,
  // so the largest amplitude decides.
  for (int32_t i = 0; SUCCEEDED(s->GetMeasurement(&p, i)); ++i) {
    double a = p.amplitude;
    if (s->boostEnabled) a *= BoostLevel(p.amplitude, p.frequency, 1.0f, 1.0);
    if (s->IsGalvanostatic()) a *= currentToVoltage_;
    largest = std::max(largest, a);
  }
  const double limit = s->IsMultisine() ? 1.0 : 3.0;
  // A largest amplitude of 0.03 needs exactly 3.0 and takes x100, while 0.04 would need 4.0 and
  // stays at x10. The small margin keeps float rounding from refusing an amplitude right on the
  // limit.
  generatorX100_ = largest * 100.0 <= limit * 1.000001;
  trace_.Output(generatorX100_ ? "CChannel8140::FindGenGain() - using x100 Gain\n"
                               : "CChannel8140::FindGenGain() - using x10 Gain\n",
                2);
  return S_OK;
}

// Compares the amplitude asked for with the one measured, learns the ideal boost and its slope
// over frequency, and asks for one repeat if the applied boost was far off. Otherwise the state is
// left at RANGE_CHECKED, which GetBestRange accepts.
HRESULT CChannel8140::CheckMeasurement() {
  OpScope op(trace_, lock_, "CChannel8140::CheckMeasurement");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_CHECKING_RANGE) WrongState("CheckMeasurement");
  state_ = IMPEDANCE_STATE_RANGE_CHECKED;
  CImpedanceStep* s = CurrentStep();
  if (!s) {
    trace_.Output("CChannel8140::CheckMeasurement() - NULL Impedance Step\n", 2);
    state_ = IMPEDANCE_STATE_ERROR;
    return S_OK;
  }
  // Record 0 holds the packet's peak current, so the first measured value is record 1 and two
  // records are needed.
  if (s->IsMultisine() || count_ < 2) return S_OK;
  const ImpedanceRecord& r1 = records_[1];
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
  // Asking for 10 mV and measuring 5 mV at boost 1.5 gives r = 2 and an ideal boost of 3.
  c.idealBoost = static_cast<float>(r * c.appliedBoost);
  trace_.Printf(2, "CChannel8140::CheckMeasurement() - Ideal Boost Level (%f)\n", c.idealBoost);
  // A repeat at the same frequency would divide by log(1) = 0. Otherwise an ideal boost of 2 at 10
  // kHz and 4 at 40 kHz gives a slope of ln 2 / ln 4 = 0.5.
  if (c.frequency != p.frequency) {
    const double slope = std::log(static_cast<double>(c.idealBoost) / p.idealBoost) / std::log(c.frequency / p.frequency);
    if (std::isfinite(slope)) boostSlope_ = static_cast<float>(std::clamp(slope, -1.0, 1.0));
  }
  // The flag stops a point from being repeated for its boost over and over; GetBestRange clears it
  // when it picks another range.
  if (!boostAdjusted_) {
    if (r > 1.4) {
      // With both frequencies equal the slope drops out and only BoostLevel's limits act on the
      // ideal boost, so a point already at its limit is not repeated.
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

// Picks the current range for the present point. S_FALSE means that the range in *range differs
// from the present one and a change is due; S_OK means stay.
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
  // A range already chosen is handed out again without a new calculation. During CHANGE_RANGE the
  // state stays put, so that WaitForRange still finds the state it expects.
  if (bestRange_ != 0) {
    if (range) *range = bestRange_;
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
  // RoomForResult stores the peak current in record 0, so the range is sized for the peak and not
  // for the fundamental alone.
  const double ac = Magnitude(records_[0].currentReal, records_[0].currentImaginary);
  const double total = dcCurrent_ + ac;
  trace_.Printf(2, "DC, AC, Total:\t%g\t%g\t%g\n", dcCurrent_, ac, total);
  int32_t top = s->minimumCurrentRange;
  if (top == 6 && current_.frequency > 2000.0) top = 5;
  // A higher number is a more sensitive range. For a total of 0.003 A the search passes 6 (0.00004
  // A) and 5 (0.0004 A) and stops at 4 (0.004 A).
  int32_t e = top;
  while (e > 1 && FullScale(e) <= total) --e;
  trace_.Printf(2, "Prev, Pres, Best :\t%i\t%i\t%i\n", previousRange_, presentRange_, e);
  HRESULT result = S_OK;
  // After too many changes the present range is kept, which ends a search that does not settle.
  if (rangeAttempts_ >= kMaxRangeAttempts) {
    rangeAttempts_ = 0;
    if (range) *range = presentRange_;
  } else {
    int32_t out = e;
    // Going back to the range just left means the choice is swinging between two. The lower
    // number, with the larger full scale, wins, and the used-up attempts end the search.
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
  state_ = IMPEDANCE_STATE_CHANGE_RANGE;
  return S_OK;
}

HRESULT CChannel8140::WaitForRange(int32_t range) {
  OpScope op(trace_, lock_, "CChannel8140::WaitForRange");
  if (!op.Held()) return S_OK;
  if (state_ != IMPEDANCE_STATE_CHANGE_RANGE) trace_.Output("CChannel8140::WaitForRange() - Came from wrong state\n", 1);
  ++rangeAttempts_;
  // The old range must be noted before CurrentRangeChange overwrites presentRange_, since
  // GetBestRange uses it to spot a swing.
  previousRange_ = presentRange_;
  awaitedRange_ = range;
  // If the range is already set, no change report needs to be waited for and the point is repeated
  // at once.
  state_ = presentRange_ == range ? IMPEDANCE_STATE_REDO_MEASUREMENT : IMPEDANCE_STATE_WAITING_FOR_RANGE;
  return S_OK;
}

HRESULT CChannel8140::CurrentRangeChange(int32_t range) {
  OpScope op(trace_, lock_, "CChannel8140::CurrentRangeChange");
  if (!op.Held()) return S_OK;
  presentRange_ = range;
  // A report of some other range updates presentRange_ but does not end the wait.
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
    // Bit 16 is added to the exponent when a mask follows: exponent 10 is sent as MU26.
    text += Fmt("MU%u;MP1;", static_cast<unsigned>(s.multisineExponent | 16));
    unsigned piece = 0;
    // The mask is cut from its end into pieces of up to 16 hex digits, so MF0 carries the lowest
    // 64 harmonics. For 1024 harmonics the 256 digits make MF0 to MF15.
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
  // The state is untouched here, so the call can be repeated once the reply has come.
  if (outstanding_) {
    trace_.Output("CChannel8140::CalculateMultisineWaveform() - Last command not complete\n", 2);
    return S_FALSE;
  }
  std::string text;
  int32_t chosen = -1;
  CImpedanceStep* cur = CurrentStep();
  // A single-sine step needs no waveform. In the other cases the first multisine step from the
  // current one onwards is loaded, even ahead of its turn.
  if (cur && !cur->IsMultisine()) {
    chosen = stepNumber_;
  } else {
    for (size_t i = stepNumber_ < 0 ? 0 : static_cast<size_t>(stepNumber_); i < steps_.size(); ++i) {
      if (!steps_[i] || !steps_[i]->IsMultisine()) continue;
      chosen = static_cast<int32_t>(i);
      const CImpedanceStep* loaded = Step(loadedMultisineStep_);
      if (!(multisineLoaded_ && loaded && steps_[i]->UsesSameMultisineWaveformsAs(*loaded))) {
        trace_.Output("CChannel8140::CalculateMultisineWaveform() - Generating Multisine Waveform(s)\n", 3);
        // Cleared before sending, so a failed load is not taken for a loaded waveform; ProcessDT
        // sets it when the load is answered.
        multisineLoaded_ = false;
        loadedMultisineStep_ = chosen;
        GenerateMultisineCommands(text, *steps_[i]);
      }
      break;
    }
  }
  // Only a waveform for the current step leads on to the FRA reset; one loaded ahead leaves the
  // channel dormant.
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

}  // namespace gctl
