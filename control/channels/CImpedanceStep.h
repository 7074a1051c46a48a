#pragma once
// One impedance step of a test as the host defines it: the measurement
// points (frequency, amplitude, integration) and the step's options
// (waveform, generator timing, measurement mode, input ranges, multisine
// harmonics, potentiostat settings). Set checks and stores the two arrays
// of AddImpedanceStep; a multisine step spanning several decades has its
// single point expanded into the list of multisine measurements that the
// FRA channel works through.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "control/threads/COutputDebug.h"
#include "control/interface/GalvoraTypes.h"
#include "control/interface/Variant.h"

namespace gctl {

// One measurement point.
struct SImpedanceMeasurement {
  double frequency = 1000.0;  // Hz; the fundamental of a multisine
  float amplitude = 0.0f;
  float bias = 0.0f;
  float integrationTime = 0.0f;  // s
  int32_t integrationCycles = 3;
  int32_t autoIntegration = IMPEDANCE_AUTO_INTEGRATION_OFF;
  int32_t multisineBuffer = 0;  // 0 single sine, 1 or 2 for a multisine point
  float idealBoost = 1.0f;
  float appliedBoost = 1.0f;

  // One parameter of the measurements array (IMPEDANCE_MEASUREMENT_PARAMS).
  HRESULT SetParameter(int32_t parameterID, const Variant& value);
};

class CImpedanceStep {
 public:
  static constexpr size_t kInputs = 6;
  static constexpr size_t kOutputs = 3;

  CImpedanceStep() = default;

  HRESULT Set(const Variant& measurements, const Variant& options);
  HRESULT SetOptions(const Variant& options);
  HRESULT SetAttribute(int32_t optionID, const Variant& value);
  HRESULT GenerateMeasurementList();

  // Copies point `index` (-1: the current measurement) into `point` (may be
  // null); E_FAIL past the end.
  HRESULT GetMeasurement(SImpedanceMeasurement* point, int32_t index) const;
  HRESULT FirstMeasurement(SImpedanceMeasurement* point);
  HRESULT NextMeasurement(SImpedanceMeasurement* point);

  bool UsesSameMultisineWaveformsAs(const CImpedanceStep& other) const;
  int32_t GetHighestHarmonic() const;
  bool IsHarmonicEnabled(int32_t harmonic) const;
  bool KeepHarmonic(int32_t harmonic) const;
  void GetHarmonicsMask(std::string& text) const;

  bool GetBiasReject(uint32_t input) const { return input < kInputs ? biasReject[input] : true; }
  int32_t GetRange(uint32_t input) const { return input < kInputs ? inputRanges[input] : 0; }
  bool GetControlOutput(uint32_t output) const { return output < kOutputs ? controlOutputs[output] : false; }
  size_t MeasurementCount() const { return measurements.size(); }
  bool IsMultisine() const { return waveform == IMPEDANCE_WAVEFORM_MULTISINE; }
  bool IsGalvanostatic() const { return pstatMode == IMPEDANCE_PSTAT_MODE_GSTAT; }
  bool IsFft() const { return measurementMode == IMPEDANCE_MEASUREMENT_MODE_FFT; }

  // The options, read directly by the FRA channel.
  int32_t waveform = IMPEDANCE_WAVEFORM_SINGLE_SINE;
  int32_t multisineExponent = 1;
  float generatorStartStopTime = 0.5f;
  int32_t generatorTransitionMode = IMPEDANCE_TRANSITION_MODE_IMMEDIATE;
  float generatorChangeTime = 0.001f;
  std::string harmonics;
  float measurementDelayTime = 0.0f;
  int32_t measurementMode = IMPEDANCE_MEASUREMENT_MODE_CORRELATION;
  std::array<bool, kInputs> biasReject{true, true, true, true, true, true};
  int32_t fftSetup = 10;
  int32_t triggerLine = 0;
  int32_t auxChannels = 0;
  std::array<int32_t, kInputs> inputRanges{};
  std::array<bool, kOutputs> controlOutputs{};
  bool storeAllHarmonics = false;
  int32_t pstatMode = IMPEDANCE_PSTAT_MODE_PSTAT;
  bool autoCurrentRange = false;
  int32_t minimumCurrentRange = 6;
  bool boostEnabled = true;
  std::vector<SImpedanceMeasurement> measurements;
  int32_t currentMeasurement = 0;
  int32_t decades = 0;
  double frequencyLimit = -1.0;  // Hz; set by the FRA channel before Set

 private:
  void Defaults();
  int32_t Slots() const;  // harmonic slots of the multisine: 2^exponent

  COutputDebug trace_;
};

}  // namespace gctl
