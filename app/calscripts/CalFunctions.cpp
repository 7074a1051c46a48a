// The calibration constant computations called by FUNCTION: each shows
// its inputs and result and leaves the result in FunctionResult.
#include <cmath>
#include <functional>
#include <map>

#include "calscripts/CalScript.h"

namespace calscripts {

bool Interpreter::RunFunction(const std::string& name) {
  const auto& S = s_.ValueStore;
  // Arithmetic in double precision on the single-precision inputs.
  const auto s = [&](int n) { return static_cast<double>(S[static_cast<size_t>(n - 1)]); };
  enum class Old { None, Gain, Offset };
  struct Fn {
    Old old;
    std::function<double(double)> f;  // argument: the old constant
  };
  static const double kPi = 3.141592;
  const std::map<std::string, Fn> fns{
      {"CAL_GAIN", {Old::Gain, [&](double old) { return (s(1) - s(2)) * old / (s(3) - s(4)); }}},
      {"P_OFFSET", {Old::Offset, [&](double old) { return old + s(1); }}},
      {"G_OFFSET", {Old::Offset, [&](double old) { return s(1) / s(2) + old; }}},
      {"V_SIG_GAIN", {Old::None, [&](double) { return (s(1) - s(2)) / s(3); }}},
      {"V_REJ_SIG_GAIN", {Old::None, [&](double) { return (s(3) - s(1)) / (s(4) - s(2)); }}},
      {"V_REJ_OFFSET", {Old::None, [&](double) { return s(1) - s(2) * ((s(3) - s(1)) / (s(4) - s(2))); }}},
      {"V_REJ_DAC_GAIN_POS", {Old::None, [&](double) { return (s(1) - s(2)) / 0.4; }}},
      {"V_REJ_DAC_GAIN_NEG", {Old::None, [&](double) { return (s(1) - s(2)) * -1.0f / 0.4; }}},
      {"V_REJ_DAC_GAIN", {Old::None, [&](double) { return ((s(1) - s(2)) * s(5) - (s(3) - s(4))) / s(6); }}},
      {"HF_PHASE", {Old::None, [&](double) { return s(1) * std::tan((s(2) - s(4)) * kPi / 180) / s(3); }}},
      {"PHASE_CORRECTION", {Old::None, [&](double) { return s(2) - (s(3) - s(1)); }}},
  };
  auto it = fns.find(name);
  if (it == fns.end()) return false;
  host_.AddText("Function " + name);
  double old = 0;
  if (it->second.old != Old::None) {
    old = GetChannelLocationValue();
    host_.AddText("Value retrieved from table location " + std::to_string(s_.TableLocation) +
                  (it->second.old == Old::Gain ? " : Old Gain = " : " : Old Offset = ") +
                  NumberText(static_cast<float>(old)));
    if (name == "G_OFFSET") host_.AddText("Value retrieved from Store 2 : Gstat Gain = " + NumberText(S[1]));
  }
  double r = it->second.f(old);
  // A zero divisor or a result beyond single precision would leave an
  // infinite or undefined constant for the table commands to store.
  if (!std::isfinite(r) || std::fabs(r) > 3.4028234663852886e38) {
    Abort("Function " + name + " : the result is not a number (a zero divisor or an overflow)");
    return true;
  }
  s_.FunctionResult = static_cast<float>(r);
  host_.AddText("Result = " + NumberText(s_.FunctionResult));
  return true;
}

}  // namespace calscripts
