#pragma once
// The chamber sweep form of the Temperature dialog: set points kept as
// numbers (temperature in the preferred unit, humidity in percent); the
// list texts are made from them for display only.
#include <string>
#include <vector>

#include "experimenteditor/ExpSafety.h"

class ExperimentClass;

namespace expedit {

struct SetPointForm {
  bool usingTemperatureControl = false;
  bool usingHumidityControl = false;
  std::vector<float> temperatures;  // preferred unit
  std::vector<float> humidities;    // percent, one per temperature
  bool useRampRate = false;
  float rampRate = 0;  // preferred unit per minute
  bool useReturnTemperature = false;
  float returnTemperature = 0;  // preferred unit
};

SetPointForm SetPointsFromExperiment(ExperimentClass& e, const UserUnits& units);
void SetPointsToExperiment(const SetPointForm& f, ExperimentClass& e, const UserUnits& units);

// "25,5'C" and "40%" as the lists show them, in the user's decimal form.
std::string TemperatureText(float value, const UserUnits& units);
std::string HumidityText(float value, const UserUnits& units);

// The checks the dialog makes before it takes a new set point (the
// humidity only under humidity control), and on OK; an empty text means
// the entry is accepted.
std::string CheckNewSetPoint(const SetPointForm& f, float temperature, float humidity, const UserUnits& units);
std::string CheckSetPointForm(const SetPointForm& f, const UserUnits& units);

// OK with the ramp-rate and return-temperature boxes as typed, in the
// user's number form, whatever the check boxes hold: an empty or
// non-numeric ramp rate is told and the checks go on; one out of range
// ends them at once; then the return temperature. `messages` are the
// refusals in the order the user is told them; on success the two
// numbers are in `rampRate` and `returnTemperature`.
struct SweepTextCheck {
  std::vector<std::string> messages;
  bool rampRateFaulty = false;
  bool returnTemperatureFaulty = false;
  float rampRate = 0;
  float returnTemperature = 0;
};
SweepTextCheck CheckSweepTexts(const std::string& rampRate, const std::string& returnTemperature,
                               const UserUnits& units);

// Add >> with the typed entry boxes, read in the user's number form: the
// count, the temperature (a number, not below absolute zero) and, under
// humidity control only, the humidity (a number from 0 to 100), in that
// order. On success the point is appended (humidity 0 without humidity
// control) and the text is empty; otherwise nothing is added and the
// refusal is returned, `information` telling the count message from the
// warnings.
std::string AddSetPointTexts(SetPointForm& f, const std::string& temperature, const std::string& humidity,
                             bool& information, const UserUnits& units);

// Removes set point `index` (both lists) and returns the point to select
// after it: the one now at `index`, the new last point when the removed
// one was last, -1 when none is left. An index outside the list removes
// nothing and returns it unchanged.
int RemoveSetPoint(SetPointForm& f, int index);
// Exchanges set point `index` with its neighbour `step` (-1 up, +1 down)
// and returns the index the moved point now holds; the first point does
// not move up, the last not down, and no selection (-1) moves nothing.
int MoveSetPoint(SetPointForm& f, int index, int step);

}  // namespace expedit
