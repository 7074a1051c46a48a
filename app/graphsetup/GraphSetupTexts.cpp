// The set-up dialog's texts of axis limits and the axis codes each plot
// type offers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "graphsetup/GraphSetupModel.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "shared/TextHelpers.h"
#include "shared/AxisTables.h"
#include "shared/Temperature.h"

namespace graphsetup {

int32_t PanelCaptionColour(int32_t panelColour) { return panelColour == 0 ? 0xFFFFFF : 0; }

std::string TimeLimitText(double seconds) {
  int32_t s = static_cast<int32_t>(std::nearbyint(seconds));
  return ConvertSecondsToTimeString(s);
}

namespace {

std::string FifteenDigits(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  return buf;
}

int SignificantDigits(const std::string& text) {
  const std::string mantissa = text.substr(0, text.find('E'));
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string::npos) return 0;
  const size_t last = mantissa.find_last_of("123456789");
  int n = 0;
  for (size_t i = first; i <= last; ++i) n += mantissa[i] != '.';
  return n;
}

}  // namespace

std::string NumberLimitText(double value, char decimal) {
  std::string text = FifteenDigits(value);
  // Limits from the axis tables are single-precision values widened to
  // double: 0.001f reads "0.00100000004749745". A float never needs more
  // than nine digits, so such a value is written from the float's own
  // shortest digits; a double a user typed keeps its digits.
  const float single = static_cast<float>(value);
  if (std::isfinite(value) && static_cast<double>(single) == value && SignificantDigits(text) > 9) {
    char digits[32];
    auto res = std::to_chars(digits, digits + sizeof digits, single);
    text = FifteenDigits(std::strtod(std::string(digits, res.ptr).c_str(), nullptr));
  }
  for (char& c : text)
    if (c == '.') c = decimal;
  return text;
}

std::optional<double> ReadTimeLimit(const std::string& text, char decimal) {
  std::string t = TrimString(text);
  if (t.empty()) return std::nullopt;
  const int32_t s = ConvertTimeStringToSeconds(t, decimal);
  if (s < 0) return std::nullopt;
  return static_cast<double>(s);
}

std::optional<double> ReadNumberLimit(const std::string& text, char decimal) {
  return ParseNumber(text, decimal);
}

std::vector<int16_t> AxisCodes(int16_t plotType, Axis axis) {
  auto range = [](int16_t from, int16_t to) {
    std::vector<int16_t> v;
    for (int16_t c = from; c <= to; ++c) v.push_back(c);
    return v;
  };
  switch (plotType) {
    case 0: return axis == Axis::X ? range(0, 10) : range(1, 10);
    case 1: return axis == Axis::X ? range(23, 33) : range(24, 33);
    case 2:
      if (axis == Axis::X) return {26, 30};
      if (axis == Axis::Y) return {27, 31};
      return {};
    default: return {};
  }
}

}  // namespace graphsetup
