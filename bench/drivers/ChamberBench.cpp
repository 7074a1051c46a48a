// Chamber drivers loaded by their paths, against the simulated controllers:
// how many temperature reads a second each manages, and how much processor
// time a read costs while the chamber stays silent for its whole time-out.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "CPP_ALL/TcDriver.h"
#include "sim/ChamberSim.h"

namespace {

struct Driver {
  tc::TC_InitialiseFn Initialise;
  tc::TC_TemperatureIsFn TemperatureIs;
  tc::TC_TerminateFn Terminate;
};

Driver Load(const char* path) {
  void* h = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!h) std::abort();
  return {reinterpret_cast<tc::TC_InitialiseFn>(::dlsym(h, "TC_Initialise")),
          reinterpret_cast<tc::TC_TemperatureIsFn>(::dlsym(h, "TC_TemperatureIs")),
          reinterpret_cast<tc::TC_TerminateFn>(::dlsym(h, "TC_Terminate"))};
}

// A settings folder mapping COM1 to the simulator, and an empty .set file
// in it (its path is the folder's and "/tempctrl.set").
std::string Prepare(const std::string& device) {
  char tmpl[] = "/tmp/galvora-bench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  std::string cfg = dir + "/Galvora";
  ::mkdir(cfg.c_str(), 0755);
  std::ofstream(cfg + "/galvora.ini") << "[Ports]\nCOM1=" << device << "\n";
  std::ofstream(dir + "/tempctrl.set") << "! defaults\n";
  return dir;
}

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

tc::TcControlBlock Block() {
  tc::TcControlBlock cb{};
  cb.Port = -1;
  cb.Address = 1;
  cb.Rs232 = -1;
  cb.MessageLength = 255;
  return cb;
}

// A driver loaded from `library`, initialised against its simulated
// controller and past its first contact; terminated, and its settings
// folder removed, when it goes.
template <typename Sim>
struct Chamber {
  Sim sim;
  Driver d;
  std::string folder;
  char m[256];
  tc::TcControlBlock cb = Block();
  float c = 0, s = 0;
  explicit Chamber(const char* library) : d(Load(library)), folder(Prepare(sim.SlavePath())) {
    d.Initialise((folder + "/tempctrl.set").c_str(), m, 255);
    Read();  // first contact outside the timing
  }
  ~Chamber() {
    d.Terminate(0, m, 255);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  Chamber(const Chamber&) = delete;
  Chamber& operator=(const Chamber&) = delete;
  short Read() { return d.TemperatureIs(&cb, m, &c, &s); }
};

template <typename Sim>
void Exchanges(benchmark::State& state, const char* library) {
  Chamber<Sim> chamber(library);
  for (auto _ : state) benchmark::DoNotOptimize(chamber.Read());
  state.counters["exchanges_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_KestrovaReads(benchmark::State& state) { Exchanges<gsim::KestrovaSim>(state, KESTROVA_LIBRARY); }
void BM_PolvennReads(benchmark::State& state) { Exchanges<gsim::PolvennSim>(state, POLVENN_LIBRARY); }

// Reads of a controller that never answers, `silence` queuing the silence
// of the next read: the processor time a read costs.
template <typename Sim, typename Silence>
void SilentReads(benchmark::State& state, const char* library, Silence silence) {
  Chamber<Sim> chamber(library);
  double cpu = 0;
  for (auto _ : state) {
    silence(chamber.sim);
    double before = ThreadCpuSeconds();
    chamber.Read();
    cpu += ThreadCpuSeconds() - before;
  }
  state.counters["cpu_s_per_silent_read"] = cpu / static_cast<double>(state.iterations());
}

// One read of a controller that never answers: three attempts of a second.
void BM_KestrovaSilentRead(benchmark::State& state) {
  SilentReads<gsim::KestrovaSim>(state, KESTROVA_LIBRARY,
                                 [](gsim::KestrovaSim& sim) { sim.QueueFault(gsim::ChamberFault::Silence, 3); });
}

// A Polvenn read of a chamber that never answers: one wait of three seconds.
void BM_PolvennSilentRead(benchmark::State& state) {
  SilentReads<gsim::PolvennSim>(state, POLVENN_LIBRARY,
                                [](gsim::PolvennSim& sim) { sim.QueueFault(gsim::ChamberFault::Silence); });
}

}  // namespace

BENCHMARK(BM_KestrovaReads)->UseRealTime();
BENCHMARK(BM_PolvennReads)->UseRealTime();
BENCHMARK(BM_KestrovaSilentRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolvennSilentRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
