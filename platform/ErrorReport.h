#pragma once
// In place of the error-trapping run time: entry points (menu and button
// handlers, timer ticks, event handlers, start-up steps) run inside a
// scope that turns an escaping exception into one error report naming the
// module, procedure, error number and text, written to the diagnostics
// trace and shown to the user.
#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

// An error with the number the program's error reports show.
class AppError : public std::runtime_error {
 public:
  AppError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
  int Number() const { return number_; }

 private:
  int number_;
};

struct ErrorInfo {
  std::string module;
  std::string procedure;
  int number = 0;
  std::string description;
};

class ErrorReport {
 public:
  virtual ~ErrorReport() = default;
  virtual void Report(const ErrorInfo& info) = 0;
};

// Shows the report through the Ui service and writes it to the trace sink.
class DefaultErrorReport : public ErrorReport {
 public:
  void Report(const ErrorInfo& info) override;
};

// The current service set's error report; MissingPlatformService when it
// has none.
ErrorReport& errorReport();

// Where error reports are traced (the program's diagnostics trace).
void SetTraceSink(std::function<void(const std::string&)> sink);
void Trace(const std::string& text);

// The text of an error report.
std::string FormatErrorReport(const ErrorInfo& info);

// Runs f; an exception escaping it is reported and Guard returns false.
// ProgramEnding (ProgramEnd.h) passes on unreported: the command gives up.
bool Guard(const char* module, const char* procedure, const std::function<void()>& f);

}  // namespace platform
