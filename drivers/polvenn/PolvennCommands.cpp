#include <cmath>

#include "PolvennDriver.h"

namespace polvenn {
namespace {

// "-" and the last width - 1 digits of `digits`. Commands are appended
// piece by piece throughout: "$" + a temporary inserts in front of it,
// which optimised GCC 12 builds report as an overlapping copy.
std::string Negative(const std::string& digits, int width) {
  std::string s(1, '-');
  s.append(digits, digits.size() - static_cast<size_t>(width - 1));
  return s;
}

// "$", the address and the rest of a command.
std::string Command(int address, const char* rest) {
  std::string c(1, '$');
  c.append(FormatAddress(address)).append(rest);
  return c;
}

}  // namespace

std::string FormatAddress(int a, int width) {
  std::string s = std::to_string(a < 0 ? -static_cast<long>(a) : static_cast<long>(a));
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  if (a < 0) return Negative(s, width);
  return s.substr(s.size() - static_cast<size_t>(width));
}

std::string FormatField(float x, int width) {
  std::string s = tc::FormatC("%.1f", std::fabs(static_cast<double>(x)));
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  if (x < 0) return Negative(s, width);
  return s.substr(s.size() - static_cast<size_t>(width));
}

std::string ReadCommand(int address) { return Command(address, "I\r"); }

std::string SetPointCommand(int address, ChamberKind kind, float celsius, float humidity) {
  std::string c = Command(address, "E ");
  c.append(FormatField(celsius));
  if (kind == ChamberKind::Humidity)
    return c.append(1, ' ').append(FormatField(humidity)).append(
        " 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r");
  return c.append(" 0000.0 0000.0 0000.0 0000.0 0101000000000000\r");
}

std::string OffCommand(int address, ChamberKind kind) {
  if (kind == ChamberKind::Humidity)
    return Command(address, "E 0025.0 0050.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r");
  return Command(address, "E 0025.0 0050.0 0000.0 0000.0 0000.0 0101000000000000\r");
}

}  // namespace polvenn
