#pragma once
// Error-report double: keeps every report instead of showing it.
#include <vector>

#include "platform/ErrorReport.h"
#include "support/ScopedService.h"

namespace testsupport {

class RecordingErrorReport : public platform::ErrorReport {
 public:
  void Report(const platform::ErrorInfo& info) override { reports.push_back(info); }
  std::vector<platform::ErrorInfo> reports;
};

using ScopedErrorReport = ScopedInstall<platform::ErrorReport, &platform::Services::errorReport>;

}  // namespace testsupport
