#include <cmath>

#include "PolvennDriver.h"

namespace polvenn {

std::string FormatAddress(int a, int width) {
  std::string s = std::to_string(a < 0 ? -static_cast<long>(a) : static_cast<long>(a));
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  if (a < 0) return "-" + s.substr(s.size() - static_cast<size_t>(width - 1));
  return s.substr(s.size() - static_cast<size_t>(width));
}

std::string FormatField(float x, int width) {
  std::string s = tc::FormatC("%.1f", std::fabs(static_cast<double>(x)));
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  if (x < 0) return "-" + s.substr(s.size() - static_cast<size_t>(width - 1));
  return s.substr(s.size() - static_cast<size_t>(width));
}

std::string ReadCommand(int address) { return "$" + FormatAddress(address) + "I\r"; }

std::string SetPointCommand(int address, ChamberKind kind, float celsius, float humidity) {
  if (kind == ChamberKind::Humidity)
    return "$" + FormatAddress(address) + "E " + FormatField(celsius) + " " + FormatField(humidity) +
           " 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r";
  return "$" + FormatAddress(address) + "E " + FormatField(celsius) +
         " 0000.0 0000.0 0000.0 0000.0 0101000000000000\r";
}

std::string OffCommand(int address, ChamberKind kind) {
  if (kind == ChamberKind::Humidity)
    return "$" + FormatAddress(address) +
           "E 0025.0 0050.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r";
  return "$" + FormatAddress(address) + "E 0025.0 0050.0 0000.0 0000.0 0000.0 0101000000000000\r";
}

}  // namespace polvenn
