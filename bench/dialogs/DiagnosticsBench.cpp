// Trace lines with the diagnostics window open offscreen: each line goes
// into the window's list (the oldest leaving past 1000) and onto the log
// file. Runs 10,000 lines a batch and reports the time of one line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QListWidget>

#include "contexts/ProgramDialogsWindows.h"
#include "dialogs/frmDebug.h"
#include "platform/qt/QtStartup.h"
#include "session/SessionDiagnostics.h"
#include "shared/DbgTrace.h"

static void BM_TraceLinesWithDiagnosticsOpen(benchmark::State& state) {
  dialogs::ShowDebugWindow(ProgramDialogsWindowsContext());
  if (!DebugWindowLoaded()) state.SkipWithError("the diagnostics window did not open");
  const std::string text = "CExperimentImpl::OnTick : experiment 3 channel 5 step 12 reading 123456";
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) DbgBox(text);
    QApplication::processEvents();
  }
  state.counters["lines_listed"] = dialogs::DebugWindow() ? dialogs::DebugWindow()->lstDebug->count() : -1;
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["s_per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
  dialogs::CloseDebugWindow(ProgramDialogsWindowsContext());
}
BENCHMARK(BM_TraceLinesWithDiagnosticsOpen)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The log goes to a folder of its own, removed afterwards.
  std::string dir = (std::filesystem::temp_directory_path() / "galvora-bench-dialogs").string();
  std::filesystem::create_directories(dir);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::PrepareQtRuntimeDir();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
