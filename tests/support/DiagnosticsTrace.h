#pragma once
// Captures the diagnostics trace (the DbgBox lines, the current service
// set's trace) for the life of a test.
#include <string>
#include <vector>

#include "platform/ErrorReport.h"
#include "session/SessionDiagnostics.h"

namespace testsupport {

class DiagnosticsTrace {
 public:
  DiagnosticsTrace() {
    DebugWindowLoaded() = true;
    platform::SetTraceSink([this](const std::string& s) { lines.push_back(s); });
  }
  ~DiagnosticsTrace() {
    platform::SetTraceSink(nullptr);
  }
  DiagnosticsTrace(const DiagnosticsTrace&) = delete;
  DiagnosticsTrace& operator=(const DiagnosticsTrace&) = delete;
  bool Has(const std::string& text) const {
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& l : lines) n += l == text;
    return n;
  }
  std::vector<std::string> lines;
};

}  // namespace testsupport
