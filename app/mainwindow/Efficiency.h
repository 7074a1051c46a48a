#pragma once
// Tools, Calculate Efficiency: the charge that flowed one way over the
// charge that flowed the other way, over every result of a DC data file.
#include <cstdint>
#include <functional>
#include <string>

class ResultClass;

namespace mainwindow {

struct EfficiencySums {
  float rises = 0;  // sum of the non-negative charge steps (A.s)
  float falls = 0;  // sum of the negative charge steps (never positive)
  bool cancelled = false;
};

// Reads results 1, 2, 3 ... (getResult(n, result), a DC data reader's
// GetResult without caching) until one can't be read;
// a charge step is a result's charge minus the previous result's (kept
// from the previous read, not read again), whatever their channel.
// afterResult(n, count) runs after each result (progress, yield) and
// returns false to stop (the user cancelled).
EfficiencySums SumChargeSteps(const std::function<bool(int32_t n, ResultClass& result)>& getResult, int32_t resultCount,
                              const std::function<bool(int32_t n, int32_t count)>& afterResult);

// "Efficiency = -111.1111%" (rises / falls x 100, sign kept, general form
// with the user's decimal character), or the text for a zero sum.
std::string EfficiencyText(float rises, float falls, char decimalChar = '.');

inline constexpr const char* kNotValidDcFileText = "The file you have selected is not a valid DC data (.DAT) file.";

}  // namespace mainwindow
