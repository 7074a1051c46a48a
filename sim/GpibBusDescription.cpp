/*
 * Turns a description line into devices on a simulated bus. The line is split at '|', and an
 * entry's board and address must parse before its kind counts; an entry that fails a test is
 * collected for the caller while the others still go on the bus. The order of entries matters,
 * because the latest unit is remembered and becomes the front end of the analysers that follow it.
 */
#include "sim/GpibBusDescription.h"

#include <cstdlib>
#include <memory>

#include "sim/SimulatedGpibFra.h"
#include "sim/SimulatedUnit.h"

namespace gsim {
namespace {

// Keeps empty parts, so "a||b" gives three; the caller skips the empty one.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return parts;
    start = p + 1;
  }
}

bool ParseNumber(const std::string& s, int lo, int hi, int& out) {
  // Two digits at most, so atoi cannot overflow.
  if (s.empty() || s.size() > 2) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::atoi(s.c_str());
  return out >= lo && out <= hi;
}

// Ampere-seconds, 1 to 1E+09.
bool ParseCapacity(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && out >= 1 && out <= 1e9;
}

}  // namespace

std::vector<std::string> PlaceDescribedDevices(SimulatedGpibBus& b, const std::string& description,
                                               double timeScale) {
  std::vector<std::string> leftOut;
  std::shared_ptr<SimulatedUnit> lastUnit;
  for (const std::string& entry : Split(description, '|')) {
    if (entry.empty()) continue;
    // The first colon must come before the '='. In "5=text:x" it comes after, so the entry is
    // refused for want of a board.
    size_t eq = entry.find('='), colon = entry.find(':');
    int board = -1, pad = -1;
    bool ok = eq != std::string::npos && colon != std::string::npos && colon < eq &&
              ParseNumber(entry.substr(0, colon), 0, 3, board) &&
              ParseNumber(entry.substr(colon + 1, eq - colon - 1), 0, 30, pad);
    std::string kind = ok ? entry.substr(eq + 1) : std::string();
    int model = -1, year = 0;
    double capacity = 0;
    if (ok && kind == "unit") {
      lastUnit = std::make_shared<SimulatedUnit>();
      lastUnit->Schedules().SetTimeScale(timeScale);
      b.AddUnit(board, pad, lastUnit);
    } else if (ok && kind.rfind("unit:", 0) == 0 && ParseCapacity(kind.substr(5), capacity)) {
      lastUnit = std::make_shared<SimulatedUnit>();
      lastUnit->Schedules().SetTimeScale(timeScale);
      // Each channel's reading noise has a seed of its own.
      for (int c = 1; c <= 8; ++c)
        lastUnit->Schedules().SetCell(c, SimCell::Shaped(capacity, static_cast<uint64_t>(pad * 8 + c)));
      b.AddUnit(board, pad, lastUnit);
    } else if (ok && kind.rfind("fra:", 0) == 0 && ParseNumber(kind.substr(4, 1), 0, 4, model) &&
               (kind.size() == 5 || (kind.size() == 8 && kind[5] == ':' && ParseNumber(kind.substr(6), 0, 99, year)))) {
      SimulatedGpibFra::Config config;
      config.model = model;
      // Kept as text, so a year of "05" keeps its zero.
      if (kind.size() == 8) config.year = kind.substr(6);
      auto fra = std::make_shared<SimulatedGpibFra>(config);
      if (lastUnit) AttachFrontEnd(*lastUnit, fra);
      b.AddGpibFra(board, pad, fra);
    } else if (ok && kind.rfind("text:", 0) == 0) {
      b.AddTextDevice(board, pad, kind.substr(5));
    } else {
      leftOut.push_back(entry);
    }
  }
  return leftOut;
}


}  // namespace gsim
