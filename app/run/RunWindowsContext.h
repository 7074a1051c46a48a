#pragma once
// What the program hands the run windows (contexts/ProgramRunWindows.h):
// the run context each start reads, the Start command, the program's
// timers, and the run services and live-graph windows of the program's
// windows with how to offer them to the rest of the program. The two
// states that hold the windows' services are composed by the program at
// their places in its order (program/ProgramComposition.h).
#include <functional>

#include "run/RunContext.h"
#include "run/RunSeams.h"
#include "run/RunService.h"

class QObject;
namespace app {
class MainFrame;
class Session;
class WindowRegistry;
}  // namespace app

namespace run {

class StartCommandControls;

// The run services of the program's windows. The timers tick on the
// program's timer service, which ends with the main window: they are
// unloaded when the main window goes.
class WindowRunServices : public ProgramRunService {
 public:
  WindowRunServices(RunContextSource context, std::function<ProgramTimers&()> timers);
  void LoadTimers(int graphUpdateIntervalMs) override;

 private:
  std::function<ProgramTimers&()> timers_;
  QObject* watched_ = nullptr;
};

// The windows of a run's live graphs in the program: each is a graph
// window of the main window's document area, which owns it; the run keeps
// its handle. The graph windows make and show them (graph/GraphWindowCalls.h).
// A started run has the main window lay its windows out.
class GraphWindowsOfRuns : public LiveGraphWindows {
 public:
  explicit GraphWindowsOfRuns(std::function<app::MainFrame&()> frame) : frame_(std::move(frame)) {}
  void Use(const app::WindowRegistry& windows) { windows_ = &windows; }
  std::weak_ptr<graph::GraphDisplay> NewGraphWindow(std::unique_ptr<graph::GraphDisplay>&,
                                                    const graph::GraphContext& context) override;
  void ShowGraphWindow(graph::GraphDisplay& graph) override;
  void ArrangeWindows() override;

 private:
  std::function<app::MainFrame&()> frame_;
  const app::WindowRegistry* windows_ = nullptr;
};

// The windows' run services, composed after the run service.
struct RunWindowServicesState {
  RunWindowServicesState(RunContextSource context, std::function<ProgramTimers&()> timers)
      : services(std::move(context), std::move(timers)) {}
  WindowRunServices services;
};
RunWindowServicesState& ComposeRunWindowServicesState(app::Session& session, RunContextSource context,
                                                      std::function<ProgramTimers&()> timers);

// The live-graph windows of runs, composed after the analysers' run services.
struct RunGraphWindowsState {
  explicit RunGraphWindowsState(std::function<app::MainFrame&()> frame) : windows(std::move(frame)) {}
  GraphWindowsOfRuns windows;
};
RunGraphWindowsState& ComposeRunGraphWindowsState(app::Session& session, std::function<app::MainFrame&()> frame);

}  // namespace run

struct RunWindowsContext {
  // What run control works with, built at each use.
  run::RunContextSource run;
  run::StartCommandControls& start;
  run::ProgramTimers& timers;
  run::WindowRunServices& services;
  run::GraphWindowsOfRuns& graphs;
  // Installs the windows' run services as the program's run service and
  // redraw pacing, and as what frees a run's data file.
  std::function<void(run::ProgramRunService&)> offerRunServices;
  // Installs the live-graph windows as the program's.
  std::function<void(run::LiveGraphWindows&)> offerGraphWindows;
};

// The start dialog, the run services and the status line's alert colour.
void RegisterRunWindows(app::WindowRegistry& registry, const RunWindowsContext& context);
// The live graphs of runs, which the graph windows make through the registry.
void RegisterRunGraphWindows(app::WindowRegistry& registry, const RunWindowsContext& context);
