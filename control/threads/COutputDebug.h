#pragma once
// The engine's diagnostic output: levelled trace lines "%08x: %s" with the
// calling thread's id, one call to the sink per line. Level 1 errors, 2
// warnings, 3 entry/exit and progress. Nothing here reaches the host.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "control/interface/GalvoraTypes.h"

namespace gctl {

class COutputDebug {
 public:
  using Sink = std::function<void(std::string_view line)>;

  COutputDebug() = default;
  COutputDebug(const COutputDebug& o) : level_(o.Level()) {}
  COutputDebug& operator=(const COutputDebug& o) {
    level_.store(o.Level(), std::memory_order_relaxed);
    return *this;
  }
  virtual ~COutputDebug() = default;

  HRESULT SetOutputLevel(int32_t level);
  int32_t Level() const { return level_.load(std::memory_order_relaxed); }
  HRESULT Output(std::string_view text, int32_t level) const;
  // printf-style convenience; formats only when the line would be printed.
  void Printf(int32_t level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
  bool Wants(int32_t level) const { return level >= 1 && level <= Level() && Active(); }
  static bool Active();

  // Where lines go (the debugger output of this system). The default sink
  // writes to standard error when GALVORA_ENGINE_TRACE is set, else nowhere.
  static void SetSink(Sink sink);
  static void Emit(std::string_view line);

 private:
  // Set by the host (or a test) while the engine's threads trace.
  std::atomic<int32_t> level_{2};
};

}  // namespace gctl
