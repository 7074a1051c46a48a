/*
 * Holds one impedance step: its list of measurement points and the options that apply to all of
 * them. Set rebuilds the step from two variant arrays, first the points, then the options, and
 * then expands a multisine into the fundamentals needed to cover its decades. The order matters,
 * because the expansion reads the decades and harmonics that the options set. Afterwards the
 * channel reads the points by index or through the step's own cursor, and asks which harmonics to
 * load, keep and mark as wanted. The cursor also matters for the harmonics, since overlapping
 * multisines are split by comparing the current point with the next one.
 */
#include "control/channels/CImpedanceStep.h"

#include <cmath>
#include <optional>

namespace gctl {
namespace {

// The range is checked before the cast, because converting a double beyond the float range is
// undefined in C++.
std::optional<float> ToFloat(const Variant& v) {
  auto d = v.ToR8();
  if (!d || !std::isfinite(*d) || std::fabs(*d) > 3.402823466e38) return std::nullopt;
  return static_cast<float>(*d);
}

// Integers compared without sign: a negative value is out of range.
bool InRange(int32_t v, uint32_t low, uint32_t high) {
  return static_cast<uint32_t>(v) >= low && static_cast<uint32_t>(v) <= high;
}

// Nearest integer, halves up.
int64_t RoundHalfUp(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

}  // namespace

// Sets one field of a point from an id and a value. A value that does not convert or lies out of
// range gives E_INVALIDARG and leaves the point as it was.
HRESULT SImpedanceMeasurement::SetParameter(int32_t parameterID, const Variant& value) {
  switch (parameterID) {
    case IMPEDANCE_MEASUREMENT_PARAMS_NONE: return S_OK;
    case IMPEDANCE_MEASUREMENT_PARAMS_FREQUENCY: {
      auto v = value.ToR8();
      if (!v || !std::isfinite(*v) || *v < 0) return E_INVALIDARG;
      frequency = *v;
      return S_OK;
    }
    case IMPEDANCE_MEASUREMENT_PARAMS_AMPLITUDE: {
      auto v = ToFloat(value);
      if (!v || *v < 0) return E_INVALIDARG;
      amplitude = *v;
      return S_OK;
    }
    case IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_TIME: {
      auto v = ToFloat(value);
      if (!v || *v < 0) return E_INVALIDARG;
      integrationTime = *v;
      // A positive time replaces a cycle count given earlier. The order of ids therefore matters:
      // cycles 5 and then time 1 ends with 0 cycles, while the reverse order keeps both.
      if (*v > 0) integrationCycles = 0;
      return S_OK;
    }
    case IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_CYCLES: {
      auto v = value.ToI2();
      if (!v || *v < 0) return E_INVALIDARG;
      integrationCycles = *v;
      return S_OK;
    }
    case IMPEDANCE_MEASUREMENT_PARAMS_AUTO_INTEGRATION: {
      auto v = value.ToI4();
      if (!v || !InRange(*v, 0, 2)) return E_INVALIDARG;
      autoIntegration = *v;
      return S_OK;
    }
    default: return E_INVALIDARG;  // the bias among them: never set through the array
  }
}

void CImpedanceStep::Defaults() {
  // The frequency limit is not a step option, so it has to survive the reset; Set checks each
  // point against it afterwards.
  const double limit = frequencyLimit;
  *this = CImpedanceStep();
  frequencyLimit = limit;
}

// Reads an array laid out as [point][0 = id, 1 = value][parameter], with zero lower bounds. The
// step is reset first and not restored on failure, so after an error it holds defaults plus
// whatever was read up to then.
HRESULT CImpedanceStep::Set(const Variant& measurementsArray, const Variant& options) {
  trace_.Output("CImpedanceStep::Set()\n", 3);
  Defaults();
  auto fail = [&](const char* text, HRESULT hr) {
    trace_.Output(text, 2);
    trace_.Output("CImpedanceStep::Set() exit\n", 3);
    return hr;
  };
  if (!measurementsArray.IsArray())
    return fail("CImpedanceStep::Set() - Measurements array does not exist\n", E_FAIL);
  if (measurementsArray.Dims() != 3)
    return fail("CImpedanceStep::Set() - Measurements array wrong number of dimensions\n", E_FAIL);
  const auto& b = measurementsArray.Bounds();
  for (const auto& d : b)
    if (d.lower != 0) return fail("CImpedanceStep::Set() - Measurements LBound not 0\n", E_FAIL);
  // The counts are checked for zero before the loops, so a successful Set has read at least one
  // point with one parameter.
  const int32_t n = static_cast<int32_t>(b[0].count);
  if (n == 0) return fail("CImpedanceStep::Set() - No Measurements\n", E_FAIL);
  if (b[1].count != 2) return fail("CImpedanceStep::Set() - Measurements dimension 2 bounds incorrect\n", E_FAIL);
  const int32_t p = static_cast<int32_t>(b[2].count);
  if (p == 0) return fail("CImpedanceStep::Set() - Measurements - No Variables\n", E_FAIL);
  HRESULT hr = S_OK;
  for (int32_t i = 0; i < n && SUCCEEDED(hr); ++i) {
    // Each point starts from its defaults, so a parameter left out is not inherited from the point
    // before.
    SImpedanceMeasurement point;
    for (int32_t j = 0; j < p && SUCCEEDED(hr); ++j) {
      const Variant* id = measurementsArray.At({i, 0, j});
      const Variant* value = measurementsArray.At({i, 1, j});
      auto idValue = id ? id->ToI4() : std::nullopt;
      // An id that is no number names no parameter.
      hr = idValue && value ? point.SetParameter(*idValue, *value) : E_INVALIDARG;
    }
    if (FAILED(hr)) break;
    // A point at 0 Hz has no period to measure, and would divide by zero
    // wherever harmonics are worked out.
    if (point.frequency <= 0) {
      trace_.Output("CImpedanceStep::Set() - Frequency of 0 Hz\n", 2);
      hr = E_INVALIDARG;
      break;
    }
    if (point.frequency > frequencyLimit) {
      trace_.Output("CImpedanceStep::Set() - Frequency Limit exceeded\n", 2);
      hr = E_INVALIDARG;
      break;
    }
    measurements.push_back(point);
  }
  if (FAILED(hr)) {
    trace_.Output("CImpedanceStep::Set() exit\n", 3);
    return hr;
  }
  // Options come before the list is generated, since that step needs the decades, the waveform and
  // the harmonics mask.
  hr = SetOptions(options);
  if (FAILED(hr)) return fail("CImpedanceStep::Set() - invalid arguments\n", hr);
  hr = GenerateMeasurementList();
  if (FAILED(hr)) return fail("CImpedanceStep::Set() - Could not generate Multisine measurements list\n", hr);
  trace_.Output("CImpedanceStep::Set() exit\n", 3);
  return S_OK;
}

// Reads a table with ids in row 0 and values in row 1. It stops at the first option refused; those
// before it stay applied.
HRESULT CImpedanceStep::SetOptions(const Variant& options) {
  trace_.Output("CImpedanceStep::SetOptions()\n", 3);
  auto fail = [&](const char* text) {
    trace_.Output(text, 2);
    trace_.Output("CImpedanceStep::Set() exit\n", 3);
    return E_FAIL;
  };
  if (!options.IsArray()) return fail("CImpedanceStep::SetOptions() - Options array does not exist\n");
  if (options.Dims() != 2) return fail("CImpedanceStep::SetOptions() - Options array wrong number of dimensions\n");
  const auto& b = options.Bounds();
  if (b[0].lower != 0 || b[1].lower != 0) return fail("CImpedanceStep::SetOptions() - Options LBound not 0\n");
  if (b[0].count != 2) return fail("CImpedanceStep::SetOptions() - Options dimension 1 bounds incorrect\n");
  if (b[1].count == 0) return fail("CImpedanceStep::SetOptions() - Options - No Options\n");
  HRESULT hr = S_OK;
  for (int32_t j = 0; j < static_cast<int32_t>(b[1].count) && SUCCEEDED(hr); ++j) {
    const Variant* id = options.At({0, j});
    const Variant* value = options.At({1, j});
    auto idValue = id ? id->ToI4() : std::nullopt;
    hr = idValue && value ? SetAttribute(*idValue, *value) : E_INVALIDARG;
  }
  trace_.Output("CImpedanceStep::Set() exit\n", 3);
  return hr;
}

namespace {

// Reads one step option's value into its field: a value that does not
// convert, or lies outside the option's range, leaves the field as it was
// and is traced.
class OptionSetter {
 public:
  // The setter holds references only, so it must not outlive the trace and value given to it;
  // SetAttribute makes one for each call.
  OptionSetter(COutputDebug& trace, const Variant& value) : trace_(trace), value_(value) {}

  HRESULT BadValue(const char* what) {
    trace_.Printf(2, "CImpedanceStep::SetAttribute() invalid argument%s%s\n", what[0] ? " for " : "", what);
    return E_INVALIDARG;
  }
  HRESULT NoConversion() {
    trace_.Output("CImpedanceStep::SetAttribute() exception caught\n", 1);
    return E_INVALIDARG;
  }
  // Integer options: 32-bit unless said, checked without sign; a range
  // without a name is refused untraced.
  HRESULT Int(int32_t& field, uint32_t low, uint32_t high, const char* what, bool i16 = false) {
    std::optional<int32_t> v;
    // A 16-bit option goes through the narrower conversion first and is then range-checked like
    // the others.
    if (i16) {
      auto s = value_.ToI2();
      if (s) v = *s;
    } else {
      v = value_.ToI4();
    }
    if (!v) return NoConversion();
    if (!InRange(*v, low, high)) return what ? BadValue(what) : E_INVALIDARG;
    field = *v;
    return S_OK;
  }
  HRESULT Float(float& field, float low, float high, const char* what) {
    auto v = ToFloat(value_);
    if (!v) return NoConversion();
    if (!(*v >= low && *v <= high)) return BadValue(what);
    field = *v;
    return S_OK;
  }
  HRESULT Bool(bool& field) {
    auto v = value_.ToBool();
    if (!v) return NoConversion();
    field = *v;
    return S_OK;
  }
  // The enabled harmonics: a text of "0" and "1", one a harmonic.
  HRESULT Harmonics(std::string& field) {
    auto text = value_.ToStr();
    if (!text) return NoConversion();
    // An empty text passes this check, and IsHarmonicEnabled then treats each harmonic as enabled.
    if (text->find_first_not_of("01") != std::string::npos) return BadValue("ISO_MULTISIGN_HARMONICS_ENABLED");
    field = *text;
    return S_OK;
  }

 private:
  COutputDebug& trace_;
  const Variant& value_;
};

}  // namespace

HRESULT CImpedanceStep::SetAttribute(int32_t optionID, const Variant& value) {
  OptionSetter set(trace_, value);
  switch (optionID) {
    case IMPEDANCE_STEP_OPTIONS_NONE: return S_OK;
    case IMPEDANCE_STEP_OPTIONS_WAVEFORM: return set.Int(waveform, 0, 1, "WAVEFORM");
    case IMPEDANCE_STEP_OPTIONS_MULTISIGNS: return set.Int(multisineExponent, 1, 12, "MULTISIGNS");
    case IMPEDANCE_STEP_OPTIONS_GENERATOR_START_STOP_TIME:
      return set.Float(generatorStartStopTime, 0.0f, 10.0f, "GENERATOR_START_STOP_TIME");
    case IMPEDANCE_STEP_OPTIONS_GENERATOR_TRANSITION_MODE:
      return set.Int(generatorTransitionMode, 0, 1, "GENERATOR_TRANSITION_MODE");
    case IMPEDANCE_STEP_OPTIONS_GENERATOR_CHANGE_TIME:
      return set.Float(generatorChangeTime, 0.0f, 10.0f, "GENERATOR_CHANGE_TIME");
    case IMPEDANCE_STEP_OPTIONS_MEASUREMENT_DELAY_TIME:
      return set.Float(measurementDelayTime, 0.0f, 100000.0f, "MEASUREMENT_DELAY_TIME");
    case IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE: return set.Int(measurementMode, 0, 1, "MEASUREMENT_MODE");
    // One switch serves the whole biasReject array. The local value keeps the array untouched if
    // the conversion fails.
    case IMPEDANCE_STEP_OPTIONS_BIAS_REJECT: {
      bool on = false;
      const HRESULT hr = set.Bool(on);
      if (SUCCEEDED(hr)) biasReject.fill(on);
      return hr;
    }
    case IMPEDANCE_STEP_OPTIONS_FFT_SETUP: return set.Int(fftSetup, 1, 12, "FFT_SETUP");
    case IMPEDANCE_STEP_OPTIONS_TRIGGER_LINE: return set.Int(triggerLine, 0, 2, "TRIGGER_LINE", true);
    case IMPEDANCE_STEP_OPTIONS_NUM_AUX_CHANNELS: return set.Int(auxChannels, 0, 4, "NUM_AUX_CHANNELS", true);
    // The voltage range goes to the inputs from 1 up; input 0 has its own option, CURRENT_RANGE.
    case IMPEDANCE_STEP_OPTIONS_VOLTAGE_RANGE: {
      int32_t r = 0;
      const HRESULT hr = set.Int(r, 0, 4, "VOLTAGE_RANGE");
      if (SUCCEEDED(hr))
        for (size_t i = 1; i < kInputs; ++i) inputRanges[i] = r;
      return hr;
    }
    case IMPEDANCE_STEP_OPTIONS_CONTROL_OUTPUTS: {
      int32_t bits = 0;
      const HRESULT hr = set.Int(bits, 0, 7, "CONTROL_OUTPUTS");
      if (SUCCEEDED(hr))
        for (size_t k = 0; k < kOutputs; ++k) controlOutputs[k] = (bits >> k) & 1;
      return hr;
    }
    case IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE: return set.Bool(autoCurrentRange);
    case IMPEDANCE_STEP_OPTIONS_PSTAT_MINIMUM_CURRENT_RANGE:
      return set.Int(minimumCurrentRange, 2, 6, "PSTAT_MINIMUM_CURRENT_RANGE");
    case IMPEDANCE_STEP_OPTIONS_MULTISIGN_HARMONICS_ENABLED: return set.Harmonics(harmonics);
    case IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES: return set.Int(decades, 0, 9, "MAX_MULTISINE_DECADES", true);
    case IMPEDANCE_STEP_OPTIONS_CURRENT_RANGE: return set.Int(inputRanges[0], 0, 4, nullptr);
    case IMPEDANCE_STEP_OPTIONS_STORE_ALL_HARMONICS: return set.Bool(storeAllHarmonics);
    case IMPEDANCE_STEP_OPTIONS_PSTAT_MODE: return set.Int(pstatMode, 0, 1, "PSTAT_MODE");
    default: return set.BadValue("");
  }
}

// Expands the single point of a multisine step into enough fundamentals for the decades asked for,
// and chooses the waveform buffer of each. Steps with 0 decades or a single sine keep their list.
HRESULT CImpedanceStep::GenerateMeasurementList() {
  trace_.Output("CImpedanceStep::GenerateMeasurementList()\n", 3);
  HRESULT hr = S_OK;
  if (decades > 9) {
    trace_.Output("CImpedanceStep::GenerateMeasurementList - Too many decades\n", 2);
    hr = E_INVALIDARG;
  } else if (decades != 0 && IsMultisine()) {
    // The further fundamentals are worked out from one starting point, so a list of several cannot
    // be expanded.
    if (measurements.size() != 1) {
      trace_.Output("CImpedanceStep::GenerateMeasurementList - Wrong number of measurements for multisine\n", 2);
      hr = E_INVALIDARG;
    } else if (decades <= 2) {
      // The waveform needs enough slots for its decades: 2^4 = 16 covers harmonic 10 and 2^7 = 128
      // covers harmonic 100. This replaces an exponent set through the options.
      multisineExponent = decades == 1 ? 4 : 7;
      fftSetup = 10;
    } else {
      // 2^10 = 1024 slots reach harmonic 1000, three decades above the fundamental.
      multisineExponent = 10;
      fftSetup = 10;
      measurements[0].multisineBuffer = 1;
      double f0 = measurements[0].frequency;
      int32_t r = decades;
      // Each multisine covers three decades above its fundamental; new
      // points go to the front, so the sweep runs from the top down.
      while (r >= 5) {
        // Steps of 100 leave one decade of overlap between neighbours. For 7 decades from 0.01 Hz
        // the list becomes 100, 1 and 0.01 Hz, and the top one reaches 100 kHz.
        f0 *= 100;
        SImpedanceMeasurement p = measurements.front();
        p.frequency = f0;
        measurements.insert(measurements.begin(), p);
        r -= 2;
      }
      // With an even number of decades one is left over, so the last fundamental lies only ten
      // times higher: 4 decades from 0.1 Hz give 1 and 0.1 Hz.
      if (r == 4) {
        SImpedanceMeasurement p = measurements.front();
        p.frequency = f0 * 10;
        measurements.insert(measurements.begin(), p);
      }
      const double h = GetHighestHarmonic();
      // Buffer 2 marks a waveform whose highest harmonic would pass the limit: 1024 * 1000 Hz is
      // over a limit of 1000000 Hz.
      if (h * measurements[0].frequency > frequencyLimit) measurements[0].multisineBuffer = 2;
      // If the second fundamental passes the limit too, the first is not needed and is dropped, so
      // that at most one point uses buffer 2. The size check keeps the last point.
      while (measurements.size() > 1 && h * measurements[1].frequency > frequencyLimit) {
        measurements.erase(measurements.begin());
        measurements[0].multisineBuffer = 2;
      }
      for (const auto& p : measurements)
        trace_.Printf(2, "Multisine buffer %i at Frequency :%g\n", p.multisineBuffer, p.frequency);
    }
  }
  // Lists of one or two decades were not given a buffer above, so the same limit is applied to
  // their point here.
  if (SUCCEEDED(hr) && (decades == 1 || decades == 2) && !measurements.empty())
    measurements[0].multisineBuffer = GetHighestHarmonic() * measurements[0].frequency <= frequencyLimit ? 1 : 2;
  trace_.Output("CImpedanceStep::GenerateMeasurementList() exit\n", 3);
  return hr;
}

HRESULT CImpedanceStep::GetMeasurement(SImpedanceMeasurement* point, int32_t index) const {
  // Index -1 means the current point. An index past the end fails, and callers use that as the
  // normal end of the list.
  const int32_t i = index == -1 ? currentMeasurement : index;
  if (i < 0 || static_cast<size_t>(i) >= measurements.size()) {
    trace_.Output("CImpedanceStep::GetMeasurement() - End of List\n", 2);
    return E_FAIL;
  }
  if (point) *point = measurements[static_cast<size_t>(i)];
  return S_OK;
}

HRESULT CImpedanceStep::FirstMeasurement(SImpedanceMeasurement* point) {
  currentMeasurement = 0;
  return GetMeasurement(point, -1);
}

// Hands out the current point and then moves on. The cursor advances even when the read fails.
HRESULT CImpedanceStep::NextMeasurement(SImpedanceMeasurement* point) {
  HRESULT hr = GetMeasurement(point, -1);
  ++currentMeasurement;
  return hr;
}

// The option range of 1 to 12 gives 2 to 4096 slots.
int32_t CImpedanceStep::Slots() const { return 1 << multisineExponent; }

int32_t CImpedanceStep::GetHighestHarmonic() const {
  if (!IsMultisine()) return 1;
  const int32_t n = Slots();
  // A text shorter than the slots is not used as a mask, so the full slot count is taken as the
  // highest harmonic.
  if (n > 4096 || harmonics.size() < static_cast<size_t>(n)) return n;
  for (int32_t i = n; i >= 1; --i)
    if (harmonics[static_cast<size_t>(i - 1)] == '1') return i;
  return 0;
}

bool CImpedanceStep::IsHarmonicEnabled(int32_t h) const {
  if (!IsMultisine() || Slots() > 4096 || harmonics.empty()) return true;
  if (h <= 0 || static_cast<size_t>(h) >= harmonics.size()) return false;
  return harmonics[static_cast<size_t>(h - 1)] == '1';
}

// Decides whether a harmonic of the current point is recorded here or left to the next, lower
// fundamental, so that overlapping multisines do not report the same frequencies twice.
bool CImpedanceStep::KeepHarmonic(int32_t h) const {
  if (!IsMultisine()) return true;
  if (h > 1000 || static_cast<double>(h) > std::pow(10.0, decades)) return false;
  if (currentMeasurement < 0 || static_cast<size_t>(currentMeasurement) + 1 >= measurements.size()) return true;
  // The lower multisine reaches 1000 times its fundamental. At 100 Hz with 1 Hz next, r is 10, so
  // harmonics 11 and up are kept here and 1000 Hz comes from the lower one.
  const double r = 1000.0 * measurements[static_cast<size_t>(currentMeasurement) + 1].frequency /
                   measurements[static_cast<size_t>(currentMeasurement)].frequency;
  return h > RoundHalfUp(r);
}

// Packs the enabled harmonics into hex digits, highest first, four to a digit. The text stays
// empty if no usable mask exists, and GenerateMultisineCommands then sends none.
void CImpedanceStep::GetHarmonicsMask(std::string& text) const {
  text.clear();
  const int32_t n = Slots();
  if (!IsMultisine() || n > 4096 || harmonics.size() < static_cast<size_t>(n)) return;
  const int32_t digits = (n + 3) / 4;
  text.assign(static_cast<size_t>(digits), '0');
  for (int32_t k = 0; k < n; ++k) {
    if (harmonics[static_cast<size_t>(k)] != '1') continue;
    // With 16 slots and harmonics 1, 2 and 5 enabled, k is 0, 1 and 4: bits 0 and 1 of the last
    // digit and bit 0 of the one before it, giving 0013.
    char& d = text[static_cast<size_t>(digits - 1 - k / 4)];
    int v = (d <= '9' ? d - '0' : d - 'a' + 10) | (1 << (k % 4));
    d = static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
  }
}

// Lets the channel skip a reload when a waveform already loaded will serve. An empty list on
// either side counts as different.
bool CImpedanceStep::UsesSameMultisineWaveformsAs(const CImpedanceStep& other) const {
  if (measurements.empty() || other.measurements.empty()) {
    trace_.Output("CImpedanceStep::UsesSameMultisineWaveformsAs() - No Measurements in Array\n", 1);
    return false;
  }
  if (waveform != other.waveform || harmonics != other.harmonics) return false;
  // With buffer 1 the fundamental is not compared; otherwise both steps must start at the same
  // frequency.
  if (measurements[0].multisineBuffer == 1) return true;
  return measurements[0].frequency == other.measurements[0].frequency;
}

}  // namespace gctl
