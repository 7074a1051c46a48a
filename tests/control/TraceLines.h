#pragma once
// Collects the engine's trace lines, from every thread, while it lives.
// The lines are kept in shared state that the sink holds, so a line a
// worker thread writes while the collector goes away is never written
// into freed memory.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "control/threads/COutputDebug.h"

namespace tracetest {

class TraceLines {
 public:
  TraceLines() : state_(std::make_shared<State>()) {
    gctl::COutputDebug::SetSink([s = state_](std::string_view line) {
      std::lock_guard<std::mutex> g(s->mutex);
      // Each line is "%08x: " and the text.
      s->texts.emplace_back(line.size() >= 10 ? line.substr(10) : line);
    });
  }
  ~TraceLines() { gctl::COutputDebug::SetSink(nullptr); }
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;

  // The texts written so far, without their thread-id prefix, in order.
  std::vector<std::string> Texts() const {
    std::lock_guard<std::mutex> g(state_->mutex);
    return state_->texts;
  }
  // The texts that begin with `prefix`, in order.
  std::vector<std::string> Starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& t : Texts())
      if (t.compare(0, prefix.size(), prefix) == 0) out.push_back(t);
    return out;
  }
  size_t Count(std::string_view text) const {
    size_t n = 0;
    for (const auto& t : Texts()) n += t == text;
    return n;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> texts;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tracetest
