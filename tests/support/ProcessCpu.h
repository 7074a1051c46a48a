#pragma once
// Processor time (user and system) this process has used so far, in
// seconds, for tests that show a wait does not spin.
#include <sys/resource.h>

namespace testsupport {

inline double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace testsupport
