/*
 * Moves temperature and humidity set points, ramp rate and return temperature between an
 * experiment and a form held in the user's units, and checks and edits that form. Typed text is
 * parsed to single precision, tested by the same refusal helpers that check a filled form, and
 * only then stored. Refusals travel as message strings, an empty string meaning accepted, so
 * nothing here shows a message itself. Temperatures and humidities are parallel lists, which
 * adding, removing and moving keep in step.
 */
#include "experimenteditor/ExpSetPoints.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "experiment/Exp.h"
#include "experimenteditor/ExpSafety.h"
#include "shared/Format.h"
#include "shared/Resources.h"
#include "shared/AxisTables.h"
#include "shared/Conversions.h"
#include "shared/Temperature.h"
#include "shared/ViewOptions.h"

namespace expedit {
// The experiment gives out its points through a current index, so reading them moves that index;
// it is saved first and put back after the loop, leaving the experiment as it was found.
SetPointForm SetPointsFromExperiment(ExperimentClass& e, const UserUnits& units) {
  SetPointForm f;
  f.usingTemperatureControl = e.UsingTemperatureControl() != 0;
  f.usingHumidityControl = e.UsingHumidityControl() != 0;
  const int16_t saved = e.TemperaturePointIndex();
  for (int16_t i = 0; i < e.NumTemperaturePoints() && i < ExperimentClass::kMaxTemperaturePoints; ++i) {
    e.SetTemperaturePointIndex(i);
    f.temperatures.push_back(KelvinToPreferedTemperatureUnits(e.TemperaturePoint(), units.temperatureUnit));
    f.humidities.push_back(e.HumidityPoint());
  }
  e.SetTemperaturePointIndex(saved);
  f.useRampRate = e.UseRampRate() != 0;
  f.rampRate = DecodeRampRate(e.RampRate(), units.temperatureUnit);
  f.useReturnTemperature = e.UseReturnTemperature() != 0;
  f.returnTemperature = KelvinToPreferedTemperatureUnits(e.ReturnTemperature(), units.temperatureUnit);
  return f;
}

// Leaves the current index at 0 instead of restoring it, since an earlier index could lie beyond a
// list that has become shorter. A point without a matching humidity is written with 0.
void SetPointsToExperiment(const SetPointForm& f, ExperimentClass& e, const UserUnits& units) {
  e.SetUsingTemperatureControl(f.usingTemperatureControl ? -1 : 0);
  e.SetNumTemperaturePoints(static_cast<int16_t>(f.temperatures.size()));
  for (size_t i = 0; i < f.temperatures.size(); ++i) {
    e.SetTemperaturePointIndex(static_cast<int16_t>(i));
    e.SetTemperaturePoint(PreferedTemperatureUnitsToKelvin(f.temperatures[i], units.temperatureUnit));
    e.SetHumidityPoint(i < f.humidities.size() ? f.humidities[i] : 0.0f);
  }
  e.SetTemperaturePointIndex(0);
  e.SetUseRampRate(f.useRampRate ? -1 : 0);
  e.SetRampRate(EncodeRampRate(f.rampRate, units.temperatureUnit));
  e.SetUseReturnTemperature(f.useReturnTemperature ? -1 : 0);
  e.SetReturnTemperature(PreferedTemperatureUnitsToKelvin(f.returnTemperature, units.temperatureUnit));
  e.SetUsingHumidityControl(f.usingHumidityControl ? -1 : 0);
}

std::string TemperatureText(float value, const UserUnits& units) {
  return NumberText(value, units.decimal) + GetTemperatureUnits(units.temperatureUnit);
}
std::string HumidityText(float value, const UserUnits& units) { return NumberText(value, units.decimal) + "%"; }

// Tests in a fixed order: room in the list, then temperature, then humidity. Callers rely on this
// when they pass placeholder zeros for values they have not parsed yet.
std::string CheckNewSetPoint(const SetPointForm& f, float temperature, float humidity, const UserUnits& units) {
  if (f.temperatures.size() >= static_cast<size_t>(ExperimentClass::kMaxTemperaturePoints))
    return "Sorry, the maximum number of temperature setpoints is " +
           std::to_string(ExperimentClass::kMaxTemperaturePoints);
  // Absolute zero in the user's unit is still a set point; below it is not.
  switch (units.temperatureUnit) {
    case 2:
      if (temperature < 0) return "Temperature must be greater than zero Kelvin";
      break;
    case 1:
      // Both sides are single precision, so a typed -459.67 converts to exactly this constant and
      // is accepted.
      if (temperature < -459.67f)
        return "Temperature must be greater than absolute zero (" + NumberText(-459.67f, units.decimal) + " 'F)";
      break;
    default:
      if (temperature < -273.15f) return "Temperature must be greater than absolute zero (-273.15 'C)";
      break;
  }
  // Humidity is ignored while humidity control is off; with it on, 0 and 100 are both allowed.
  if (f.usingHumidityControl && (humidity < 0 || humidity > 100)) return "Humidity must be between 0 and 100%";
  return {};
}

namespace {
std::string RampRateRefusal(float rampRate, char decimal) {
  if (rampRate < 0.001f || rampRate > 10000)
    return "The ramp rate must be between " + NumberText(0.001f, decimal) + " and " + NumberText(10000, decimal);
  return {};
}
std::string ReturnTemperatureRefusal(float returnTemperature) {
  if (returnTemperature < -400 || returnTemperature > 1000)
    return "The return temperature must be between -400 and 1000";
  return {};
}
// A typed number that a single-precision value can hold.
std::optional<float> SingleFromText(const std::string& text, char decimal) {
  const std::optional<double> v = ParseNumber(text, decimal);
  // The negated comparison also turns away NaN, for which every ordered comparison is false. A
  // value such as 1e39 exceeds the largest float and is treated like text that is no number, which
  // keeps the cast below within range.
  if (!v || !(std::fabs(*v) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(*v);
}
}  // namespace

// Reports only the first refusal, ramp rate before return temperature, and tests both whether or
// not their switches are on.
std::string CheckSetPointForm(const SetPointForm& f, const UserUnits& units) {
  if (std::string refused = RampRateRefusal(f.rampRate, units.decimal); !refused.empty()) return refused;
  return ReturnTemperatureRefusal(f.returnTemperature);
}

// A ramp rate that is no number still lets the return temperature be checked, so two messages can
// result; one outside its range ends the check at once. With "abc" and "2000" both fields are
// marked faulty, with "0" and "2000" only the ramp rate. A value is copied to the result only once
// accepted.
SweepTextCheck CheckSweepTexts(const std::string& rampRate, const std::string& returnTemperature,
                               const UserUnits& units) {
  SweepTextCheck c;
  if (const std::optional<float> ramp = SingleFromText(rampRate, units.decimal); !ramp) {
    c.rampRateFaulty = true;
    c.messages.push_back("You must enter a ramp rate");
  } else if (std::string refused = RampRateRefusal(*ramp, units.decimal); !refused.empty()) {
    c.rampRateFaulty = true;
    c.messages.push_back(refused);
    return c;
  } else {
    c.rampRate = *ramp;
  }
  if (const std::optional<float> back = SingleFromText(returnTemperature, units.decimal); !back) {
    c.returnTemperatureFaulty = true;
    c.messages.push_back("You must enter a return temperature");
  } else if (std::string refused = ReturnTemperatureRefusal(*back); !refused.empty()) {
    c.returnTemperatureFaulty = true;
    c.messages.push_back(refused);
  } else {
    c.returnTemperature = *back;
  }
  return c;
}

// Returns the refusal, or an empty string once the point has been appended; on a refusal the form
// is unchanged. The information flag is set only when the list is full, which lets the caller tell
// that case from a typing error.
std::string AddSetPointTexts(SetPointForm& f, const std::string& temperature, const std::string& humidity,
                             bool& information, const UserUnits& units) {
  information = f.temperatures.size() >= static_cast<size_t>(ExperimentClass::kMaxTemperaturePoints);
  // The zeros are never examined, because the full list is the first thing tested.
  if (information) return CheckNewSetPoint(f, 0, 0, units);
  const std::optional<float> t = SingleFromText(temperature, units.decimal);
  if (!t) return "Temperature must be numeric";
  // Humidity 0 always passes, so this call judges the temperature alone and a bad temperature is
  // reported before the humidity text is even read.
  if (std::string refused = CheckNewSetPoint(f, *t, 0, units); !refused.empty()) return refused;
  // Stays 0 when humidity control is off, so the new temperature still gets its partner in the
  // other list.
  float h = 0;
  if (f.usingHumidityControl) {
    const std::optional<float> typed = SingleFromText(humidity, units.decimal);
    if (!typed) return "Humidity must be numeric";
    if (std::string refused = CheckNewSetPoint(f, *t, *typed, units); !refused.empty()) return refused;
    h = *typed;
  }
  f.temperatures.push_back(*t);
  f.humidities.push_back(h);
  return {};
}

namespace {
bool HoldsPoint(const SetPointForm& f, int index) {
  return index >= 0 && static_cast<size_t>(index) < f.temperatures.size();
}
}  // namespace

// Returns the index to select next: the same one, where the following point has moved up, or the
// last point if the end was removed. Removing index 2 of three points gives 1, and removing the
// only point gives -1. An index that holds no point changes nothing and is returned as it came.
int RemoveSetPoint(SetPointForm& f, int index) {
  if (!HoldsPoint(f, index)) return index;
  f.temperatures.erase(f.temperatures.begin() + index);
  // The lists are kept in step; an older form may hold fewer humidities.
  if (static_cast<size_t>(index) < f.humidities.size()) f.humidities.erase(f.humidities.begin() + index);
  const int left = static_cast<int>(f.temperatures.size());
  return index < left - 1 ? index : left - 1;
}

// Swaps a point with the one step places away and returns its new index, so the selection can
// follow it. A move past either end, such as step -1 from index 0, leaves the form alone and
// returns the old index.
int MoveSetPoint(SetPointForm& f, int index, int step) {
  const int to = index + step;
  if (!HoldsPoint(f, index) || !HoldsPoint(f, to)) return index;
  std::swap(f.temperatures[index], f.temperatures[to]);
  // Pads a shorter humidity list with zeros first, as the swap below needs both positions to
  // exist.
  if (f.humidities.size() < f.temperatures.size()) f.humidities.resize(f.temperatures.size(), 0.0f);
  std::swap(f.humidities[index], f.humidities[to]);
  return to;
}

}  // namespace expedit
