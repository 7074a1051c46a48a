#pragma once
// What the engine's benchmarks share: CPU time of this process's threads by
// kind, and the reading totals of a closed .dat file.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace enginebench {

// CPU seconds of the process's live threads, split by whether the thread
// is a simulated instrument's (named galvora-sim...), the host loop's (the
// main thread) or one of the engine's worker threads; engineKernel is the
// part of the engine's spent in the kernel.
struct ThreadCpu {
  double engine = 0, host = 0, sim = 0, engineKernel = 0;
};
inline ThreadCpu ReadThreadCpu() {
  ThreadCpu r;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return r;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
    std::string line;
    std::getline(in, line);
    size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
      if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    double s = static_cast<double>(utime + stime) / tick;
    bool host = std::strtol(e->d_name, nullptr, 10) == static_cast<long>(::getpid());
    const bool sim = comm.rfind("galvora-sim", 0) == 0;
    (sim ? r.sim : host ? r.host : r.engine) += s;
    if (!sim && !host) r.engineKernel += static_cast<double>(stime) / tick;
  }
  ::closedir(d);
  return r;
}

// Sum of the reading totals of a unit's channels in a closed .dat file's
// summary; -1 when the file is not complete.
inline int64_t RecordedReadings(const std::string& path, int unit, int channels = 8) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 116 + 2888 || b.compare(b.size() - 4, 4, "TWKZ") != 0) return -1;
  int32_t offset;
  std::memcpy(&offset, b.data() + b.size() - 8, 4);
  int64_t total = 0;
  for (int c = 0; c < channels; ++c) {
    int32_t v;
    std::memcpy(&v, b.data() + offset + 24 + 384 + 4 * (unit * 8 + c), 4);
    total += v;
  }
  return total;
}

}  // namespace enginebench
