/*
 * Turns command names into arithmetic on a graph's X window or into a thinning step. ScrollLimits
 * looks the name up in a table built on first use, moves the limits in whole seconds and writes
 * them back in the caller's unit. A name that is not in the table leaves lo and hi untouched.
 */
#include "graphload/Navigation.h"

#include <cmath>
#include <map>

namespace graphload {
namespace {

enum class Move { Forward, Backward, BlockForward, BlockBackward, Reset };

struct Scroll {
  Move move;
  double seconds;
};

const std::map<std::string, Scroll>& ScrollMembers() {
  static const std::map<std::string, Scroll> members = [] {
    std::map<std::string, Scroll> m;
    const std::pair<const char*, double> steps[] = {
        {"1Second", 1},    {"10Second", 10},   {"30Second", 30},   {"1Minute", 60},
        {"10Minute", 600}, {"30Minute", 1800}, {"1Hour", 3600},    {"3Hour", 10800},
        {"6Hour", 21600},  {"12Hour", 43200},  {"24Hour", 86400}};
    for (auto [name, p] : steps) {
      m[std::string("ScrollForwards") + name] = {Move::Forward, p};
      m[std::string("ScrollBackwards") + name] = {Move::Backward, p};
    }
    // Block and reset commands carry no length of their own; ScrollLimits takes the window's width
    // instead.
    m["ScrollForwardsBlock"] = {Move::BlockForward, 0};
    m["ScrollBackwardsBlock"] = {Move::BlockBackward, 0};
    m["ScrollReset"] = {Move::Reset, 0};
    return m;
  }();
  return members;
}

// Slides a window that starts before zero up to zero and keeps its width: -30..30 becomes 0..60.
// hi must move first, because it needs the old lo.
void StartClamp(double& lo, double& hi) {
  if (lo < 0) {
    hi = hi - lo;
    lo = 0;
  }
}

}  // namespace

bool ScrollLimits(const std::string& member, double& lo, double& hi, int16_t timeScale) {
  const auto it = ScrollMembers().find(member);
  if (it == ScrollMembers().end()) return false;
  // The arithmetic is on whole seconds, whatever unit the axis shows.
  const double unit = timeScale == 2 ? 3600.0 : 1.0;
  // In hours, 1..2 scrolled forwards by 1Hour is 3600..7200, then 7200..10800, and goes back as
  // 2..3.
  double a = lo * unit, b = hi * unit;
  const double p = it->second.seconds;
  switch (it->second.move) {
    case Move::Forward:
      a = std::floor(a) + p;
      b = std::floor(b) + p;
      break;
    case Move::Backward:
      a = std::floor(a) - p;
      b = std::floor(b) - p;
      StartClamp(a, b);
      break;
    case Move::BlockForward: {
      const double w = std::floor(b) - std::floor(a);
      a = std::floor(b);
      b = std::floor(b) + w;
      break;
    }
    case Move::BlockBackward: {
      // 20..80 first becomes -40..20, which the clamp turns into 0..60.
      const double w = std::floor(b) - std::floor(a);
      b = std::floor(a);
      a = std::floor(a) - w;
      StartClamp(a, b);
      break;
    }
    case Move::Reset: {
      const double w = std::floor(b) - std::floor(a);
      b = w;
      a = 0;
      break;
    }
  }
  // Flooring can close a narrow window: 5.2..5.8 gives 5..5, which is opened to 5..6.
  if (a == b) b = a + 1;
  lo = a / unit;
  hi = b / unit;
  return true;
}

std::optional<int16_t> FilterStep(const std::string& member) {
  static const std::map<std::string, int16_t> steps = {
      {"FilterAll", 0}, {"Filter50", 2}, {"Filter25", 4}, {"Filter10", 10}, {"Filter1", 100}};
  const auto it = steps.find(member);
  if (it == steps.end()) return std::nullopt;
  return it->second;
}

}  // namespace graphload
