// First frame of a historic graph of a long run in the graph window
// (offscreen): 8 traces, one per channel, of a .dat file of 10 000 000, of
// 40 000 000 and of 80 000 000 readings. Each figure is printed beside two
// anchors taken in the same run on the same file:
//   load          the plot worked out into a chart that draws nothing
//                 (reading, thinning, plotted values, axis limits);
//   line          the window drawing as many points as the plot holds,
//                 but of one straight line per trace;
//   first frame   the plot into the window, up to its first painted frame,
//                 decoded as the program does (the plot's own threads: the
//                 machine's cores offered, those that pay taken);
//   1 thread      the same, decoded on one thread.
// The machine's load is printed at the start and after each file.
// Times are the median of the runs (5 unless given as the first
// argument; a second argument "10M", "40M" or "80M" takes that file only,
// "all" each; a third names a folder for a picture of each first frame);
// peak memory is the process's high-water mark over each case's runs, the
// whole program included.
// The first frame as a user meets it, in a new process each time
// (first-frame.sh starts them):
//   bench_graphframe make <file.dat> <readings>   writes the run and, beside
//                                                it, <file.dat>.gra: the graph
//                                                of its 8 traces, saved as the
//                                                program saves a graph
//   bench_graphframe open <file.gra> [threads]    opens the graph file into a
//                                                new graph window as File >
//                                                Open does, up to its first
//                                                painted frame (the plot's own
//                                                threads unless given), and
//                                                prints the time from the open
//                                                and from the process's start,
//                                                the points held and the peak
//                                                memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>

#include "LongRunFile.h"
#include "PeakMemory.h"
#include "datafiles/DataReaderClass.h"
#include "graph/GraphDisplay.h"
#include "graph/frmGraphDisplay.h"
#include "graphload/GraphDataLoader.h"
#include "graphload/HistoricPlot.h"
#include "HistoricFixture.h"
#include "experiment/SessionProject.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/QuietUi.h"
#include "shared/FileOptions.h"
#include "shared/GraphOptions.h"
#include "session/SessionBoosters.h"
#include "shared/PowerBoosterTable.h"
#include "session/SessionOptions.h"

namespace {

using datbench::PeakMb;

constexpr int kTraces = 8;

// Starts the high-water mark again from the present resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Setup(graph::GraphDisplay& g, const std::string& path) {
  GraphConfigClass& cfg = g.GraphConfig();
  cfg.SetXAxisScaleAuto(true);
  cfg.SetYAxisScaleAuto(true);
  cfg.SetXAxisType(0);
  cfg.SetYAxisType(1);
  for (int t = 0; t < kTraces; ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    tr->SetEnabled(true);
    tr->SetDataFile(path);
    tr->SetUnitNumber(0);
    tr->SetChannelNumber(static_cast<int16_t>(t));
    tr->SetDateTimeMode(true);
  }
}

// A shown graph window of the size a graph opens at on a 1600 x 1000 frame.
struct Window {
  frmGraphDisplay w;
  explicit Window(const graph::GraphContext& context = graph::SessionGraphContext()) : w(context) {
    w.resize(1200, 800);
    w.SetGraphDefaultsHistoric();
  }
  void Show() {
    w.PrepareChart();
    w.ShowWindow();
    QApplication::processEvents();
  }
  int Paint() {
    const QImage image = w.grab().toImage();
    return image.width();
  }
};

struct Figure {
  double medianMs = 0;
  double peakMb = 0;
  std::vector<double> runs;
};

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

Figure Finish(std::vector<double> runs) {
  Figure f;
  f.runs = runs;
  std::sort(runs.begin(), runs.end());
  f.medianMs = runs[runs.size() / 2];
  f.peakMb = PeakMb();
  return f;
}

// The plot into a chart that draws nothing; returns the points it holds.
Figure Load(const std::string& path, int runs, int& points) {
  ResetPeak();
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    graph::GraphDisplay g(graph::SessionGraphContext());
    graphload::HistoricPlot plot(testsupport::SessionHistoricContext());
    Setup(g, path);
    const auto t0 = Clock::now();
    plot.PlotData(g, false);
    ms.push_back(Ms(t0, Clock::now()));
    points = 0;
    for (int t = 0; t < kTraces; ++t) points += plot.TracePointCount[t];
  }
  return Finish(ms);
}

Figure Line(int points, int runs) {
  ResetPeak();
  std::vector<std::vector<graph::ChartPoint>> traces(kTraces);
  const int each = points / kTraces;
  for (int t = 0; t < kTraces; ++t)
    for (int i = 0; i < each; ++i) traces[t].push_back({i * 1.0, 3 + t * 0.1 + i * 1e-5, true});
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    Window win;
    Setup(win.w, "");
    win.Show();
    const auto t0 = Clock::now();
    graph::Chart& c = win.w.Chart2D1();
    c.SetBatched(true);
    for (int t = 0; t < kTraces; ++t) c.SetSeriesData(1, t + 1, traces[t]);
    c.SetVisible(true);
    c.SetBatched(false);
    const int width = win.Paint();
    ms.push_back(Ms(t0, Clock::now()));
    if (width == 0) std::fprintf(stderr, "nothing painted\n");
  }
  return Finish(ms);
}

// threads < 0 leaves the plot's own thread count, as the program does.
Figure FirstFrame(const std::string& path, int runs, const std::string& picture, int threads) {
  ResetPeak();
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    Window win;
    graphload::HistoricPlot plot(testsupport::SessionHistoricContext());
    if (threads >= 0) plot.DecodeThreads = threads;
    Setup(win.w, path);
    win.Show();
    const auto t0 = Clock::now();
    plot.PlotData(win.w, false);
    const int width = win.Paint();
    ms.push_back(Ms(t0, Clock::now()));
    if (width == 0) std::fprintf(stderr, "nothing painted\n");
    if (r == 0 && !picture.empty()) win.w.grab().save(QString::fromStdString(picture));
  }
  return Finish(ms);
}

void Print(const char* readings, const char* name, const Figure& f) {
  std::printf("%-6s %-12s %9.1f ms %8.1f MB   runs:", readings, name, f.medianMs, f.peakMb);
  for (double r : f.runs) std::printf(" %.0f", r);
  std::printf("\n");
  std::fflush(stdout);
}

// The machine's load (1, 5 and 15 minutes), as the figures beside it met it.
void PrintLoad() {
  std::ifstream f("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  f >> a >> b >> c;
  std::printf("load %.2f %.2f %.2f on %u cores\n", a, b, c, std::thread::hardware_concurrency());
  std::fflush(stdout);
}

// The run of readings and the graph of its traces beside it.
int Make(const std::string& path, int64_t readings) {
  datbench::WriteLongRun(path, kTraces, readings);
  Window win;
  Setup(win.w, path);
  // Saved as File > Save saves a graph, the file dialog answered with the
  // graph file's name.
  struct SaveTo : platform::QuietUi {
    std::string path;
    std::string SaveFileDialog(const platform::FileDialogOptions&) override { return path; }
  } ui;
  ui.path = path + ".gra";
  if (graph::SaveGraphFileAs(ui, platform::clock(), win.w.GraphConfig(), Project(), graph::kGraphFileFilter).empty()) return 1;
  std::printf("%s: %lld readings; %s.gra\n", path.c_str(), static_cast<long long>(readings), path.c_str());
  return 0;
}

// The graph file opened into a new window up to its first painted frame.
int Open(const std::string& gra, int threads, Clock::time_point started) {
  graphload::GraphDataLoader loader{testsupport::SessionHistoricContext()};
  graph::GraphContext context = graph::SessionGraphContext();
  context.data = [&loader]() -> graph::GraphDataService& { return loader; };
  Window win{context};
  if (threads > 0) loader.PlotOf(win.w).DecodeThreads = threads;
  const auto t0 = Clock::now();
  if (!win.w.OpenGraphFile(gra)) return 1;
  const int width = win.Paint();
  const auto t1 = Clock::now();
  if (width == 0) std::fprintf(stderr, "nothing painted\n");
  int points = 0;
  for (int t = 0; t < kTraces; ++t) points += loader.PlotOf(win.w).TracePointCount[t];
  std::printf("first frame %.1f ms from the open, %.1f ms from the process's start; %d points held, peak %.1f MB\n",
              Ms(t0, t1), Ms(started, t1), points, PeakMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = Clock::now();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" || mode == "open") {
    GraphOptions().GraphBackColour = 0xFFFFFF;
    GraphOptions().CloseGraph = true;
    FileOptions().Cache = true;
    LoadBoosterList();
    if (mode == "make" && argc > 3) return Make(argv[2], std::atoll(argv[3]));
    if (mode == "open" && argc > 2) return Open(argv[2], argc > 3 ? std::atoi(argv[3]) : 0, started);
    std::fprintf(stderr, "usage: %s make <file.dat> <readings> | %s open <file.gra> [threads]\n", argv[0], argv[0]);
    return 2;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  GraphOptions().GraphBackColour = 0xFFFFFF;
  GraphOptions().CloseGraph = true;
  FileOptions().Cache = true;  // the loader must not fill the cache
  LoadBoosterList();
  const std::string dir = datbench::ScratchFolder("graphframe");
  const int threads = graphload::HistoricPlot::kDefaultDecodeThreads;
  std::printf("program at start: %.1f MB; the plot offers its decoding %d thread(s)%s, which takes those that pay\n",
              PeakMb(), threads > 0 ? threads : DataReaderClass::MachineThreads(),
              threads > 0 ? "" : " (the machine's cores)");
  PrintLoad();
  std::printf("%-6s %-12s %12s %11s\n", "file", "case", "median", "peak");
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string pictures = argc > 3 ? argv[3] : "";
  for (const auto& [label, readings] : {std::pair{"10M", int64_t{10'000'000}}, {"40M", int64_t{40'000'000}},
                                         {"80M", int64_t{80'000'000}}}) {
    if (!only.empty() && only != "all" && only != label) continue;
    const std::string path = datbench::WriteLongRun(dir + "/run.dat", kTraces, readings);
    int points = 0;
    Print(label, "load", Load(path, runs, points));
    Print(label, "line", Line(points, runs));
    const std::string picture = pictures.empty() ? "" : pictures + "/first-frame-" + label + ".png";
    Print(label, "first frame", FirstFrame(path, runs, picture, -1));
    Print(label, "1 thread", FirstFrame(path, runs, "", 1));
    PrintLoad();
    std::printf("%-6s %d points held\n", label, points);
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
