// How many threads a decoding of a .dat file takes (see DecodeThreads.h).
#include "datafiles/DecodeThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace datafiles {

namespace {

// The cores this process may run on.
int Cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The load over the last minute and the threads runnable now, this one
// among them, from /proc/loadavg ("0.52 0.40 0.31 3/812 4711"); false
// when it cannot be read.
bool ReadLoad(double& minute, int& runnable) {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return false;
  double five = 0, fifteen = 0;
  int total = 0;
  const int got = std::fscanf(f, "%lf %lf %lf %d/%d", &minute, &five, &fifteen, &runnable, &total);
  std::fclose(f);
  return got == 5;
}

}  // namespace

MachineLoad MeasureMachine() {
  MachineLoad m;
  m.cores = Cores();
  double minute = 0;
  int runnable = 0;
  if (ReadLoad(minute, runnable)) {
    m.busy = std::max(minute, static_cast<double>(runnable - 1));
    return m;
  }
  double load[1] = {0};
  m.busy = getloadavg(load, 1) == 1 ? load[0] : static_cast<double>(m.cores);
  return m;
}

int ThreadsThatPay(int most, int64_t bytes, const MachineLoad& machine, int64_t bytesPerThread) {
  // A core counts as busy from half of it on.
  const auto busy = static_cast<int64_t>(std::floor(std::max(0.0, machine.busy) + 0.5));
  const int64_t idle = std::max<int64_t>(0, machine.cores - busy);
  const int64_t bySize = bytesPerThread > 0 ? std::max<int64_t>(0, bytes) / bytesPerThread : INT32_MAX;
  const int64_t threads = std::min({static_cast<int64_t>(most), idle, bySize});
  return threads >= 2 ? static_cast<int>(threads) : 1;
}

int ThreadsThatPayNow(int most, int64_t bytes) {
  // Too short for a second thread: the machine need not be read.
  if (most < 2 || bytes < 2 * kBytesPerDecodeThread) return 1;
  return ThreadsThatPay(most, bytes, MeasureMachine());
}

}  // namespace datafiles
