#pragma once
// The process's peak resident memory, as the historic graph benchmarks
// report it.
#include <fstream>
#include <string>

namespace datbench {

// The process's peak resident memory in MB.
inline double PeakMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

}  // namespace datbench
