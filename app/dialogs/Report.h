#pragma once
// The experiment report: a plain-text summary of an experiment file (its
// header, the units and main channels it uses and, on request, each
// channel's schedule and steps), written beside the other project files
// and filed in the project's report list under its experiment.
#include <functional>
#include <string>

class ExperimentClass;
class ProjectClass;

namespace app {
class WindowRegistry;
}
namespace platform {
class Ui;
}

namespace dialogs {

inline constexpr const char* kReportId = "Galvora Experiment Report";
inline constexpr const char* kReportLoadError = "An error occurred whilst loading the specified experiment";
inline constexpr const char* kReportWriteError = "An error occurred during the generation of your report";

struct ReportRequest {
  std::string experimentPath;  // as the dialog's field holds it
  bool schedules = true;
  bool steps = true;           // only with schedules
  std::string reportPath;
};

// The report's text (UTF-8, CR LF line ends) for an experiment already
// loaded. Each configured channel's schedule is loaded afresh: a schedule
// that fails to load gives its path line, empty schedule lines and no
// steps. Units are named in the form of the hardware list's communication
// mode; `now` stamps the "Generated" line. Each schedule loaded tells
// `scheduleLoaded` its name (the project keeps it as its last schedule file);
// the loads show their status and failures on `ui`.
std::string ExperimentReportText(platform::Ui& ui, ExperimentClass& experiment, const ReportRequest& request,
                                 int16_t commsMode, double now,
                                 const std::function<void(const std::string&)>& scheduleLoaded = {});

// The report field's proposal for a chosen experiment: its path without its
// own extension (ExperimentFileBase), with ".txt": "Sweep v1.2.exp" gives
// "Sweep v1.2.txt", never the report of "Sweep v1.exp".
std::string ReportPathFor(const std::string& experimentPath);

// Where a written report goes: the project it is filed in, the window list
// that opens it as text, the user interface that shows a failure, and what
// refreshes the project tree (called only while the project window is
// loaded).
struct ReportFiling {
  ProjectClass& project;
  app::WindowRegistry& windows;
  platform::Ui& ui;
  std::function<void()> refreshProjectTree;
};

// The dialog's OK: loads the experiment (a failed load ends here with its
// message: nothing is written or filed), writes the report through a
// temporary file that replaces the target only when complete (a link at
// the proposed name, ReportPathFor, is replaced; one at a name the user
// typed or chose leads to the file written), files it in
// the project under its experiment, refreshes the project tree and opens
// it as text through the window list ("frmTextView"). True when the report
// was written and filed.
bool GenerateReport(const ReportRequest& request, int16_t commsMode, double now, const ReportFiling& filing);

}  // namespace dialogs
