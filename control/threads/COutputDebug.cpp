/*
 * Filters trace lines by level and delivers them to one sink shared by the whole process. Printf
 * formats a line only if it is wanted, Output adds the thread id, and Emit passes it to the sink
 * or, with the environment variable set, to standard error.
 */
#include "control/threads/COutputDebug.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace gctl {
namespace {

std::mutex gSinkMutex;
std::shared_ptr<COutputDebug::Sink> gSink;
// Whether a line can reach anyone: a sink or GALVORA_ENGINE_TRACE. Without
// one, lines are not even formatted.
std::atomic<bool> gActive{std::getenv("GALVORA_ENGINE_TRACE") != nullptr};
const bool gEnvTrace = std::getenv("GALVORA_ENGINE_TRACE") != nullptr;

unsigned ThreadIdValue() { return static_cast<unsigned>(::syscall(SYS_gettid)); }

}  // namespace

bool COutputDebug::Active() { return gActive.load(std::memory_order_relaxed); }

void COutputDebug::SetSink(Sink sink) {
  std::lock_guard<std::mutex> g(gSinkMutex);
  gSink = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
  // Removing the sink keeps tracing active when the environment variable asked for it.
  gActive = gSink != nullptr || gEnvTrace;
}

void COutputDebug::Emit(std::string_view line) {
  std::shared_ptr<Sink> s;
  if (!gActive.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard<std::mutex> g(gSinkMutex);
    // The sink is called outside the mutex, so it may trace or replace the sink itself; the shared
    // pointer keeps it alive meanwhile.
    s = gSink;
  }
  if (s) {
    (*s)(line);
  } else if (gEnvTrace) {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

HRESULT COutputDebug::SetOutputLevel(int32_t level) {
  // The cast turns negative levels into large values, so one test rejects both ends.
  if (static_cast<uint32_t>(level) > 3) {
    Emit("Bad Debug Level passed to COutputDebug::SetOputputLevel\n");
    return E_FAIL;
  }
  level_.store(level, std::memory_order_relaxed);
  return S_OK;
}

HRESULT COutputDebug::Output(std::string_view text, int32_t level) const {
  if (text.empty() || static_cast<uint32_t>(level) > 3) {
    Emit("Invalid parameter passed to COutputDebug::Output\n");
    return E_FAIL;
  }
  // Level 0 is accepted but prints nothing.
  if (Level() >= level && level > 0 && gActive.load(std::memory_order_relaxed)) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08x: ", ThreadIdValue());
    std::string line(prefix);
    line.append(text);
    Emit(line);
  }
  return S_OK;
}

void COutputDebug::Printf(int32_t level, const char* fmt, ...) const {
  if (!Wants(level)) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n <= 0) return;
  // vsnprintf returns the full length: 1023 characters fit with the terminator, 1024 do not and
  // are formatted again. The argument list is used up by then, so it is restarted.
  if (static_cast<size_t>(n) >= sizeof buf) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    Output(big, level);
  } else {
    Output(std::string_view(buf, static_cast<size_t>(n)), level);
  }
}

}  // namespace gctl
