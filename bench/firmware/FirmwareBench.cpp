/*
 * Times two parts of a firmware upgrade: checking a large S-record text held in memory, and
 * sending a complete set of files to a simulated boot monitor. SRecordText generates the input of
 * both, with valid counts and checksums. The full run first lays out its files and a private
 * configuration in a temporary folder and swaps in a user interface that agrees to everything. It
 * then reports processor time beside the elapsed time, since most of the run is waiting. The
 * simulator's own record of what arrived decides whether the figure counts.
 */
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "firmware/FirmwareUpgrade.h"
#include "firmware/SRecord.h"
#include "platform/Clock.h"
#include "platform/ServiceSet.h"
#include "platform/Serial.h"
#include "platform/QuietUi.h"
#include "sim/BootMonitorSim.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

namespace {

// User and system time of the whole process, so work done on any other thread of it is counted
// too.
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string Hex2(unsigned v) {
  // Two digits and the terminating null. The mask keeps larger values, such as the inverted sum
  // passed in by SRecordText, within two digits.
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// S3 records of 32 data bytes from address 0 until `size` bytes of text.
std::string SRecordText(size_t size) {
  std::string out;
  for (uint32_t address = 0; out.size() < size; address += 32) {
    // The count covers 4 address bytes, 32 data bytes and the checksum: 37, so each line begins
    // "S325".
    std::string line = "S3" + Hex2(4 + 32 + 1);
    unsigned sum = 4 + 32 + 1;
    // The address goes out with its highest byte first, and each byte also enters the sum.
    for (int i = 3; i >= 0; --i) {
      const unsigned b = (address >> (8 * i)) & 0xFF;
      sum += b;
      line += Hex2(b);
    }
    for (unsigned i = 0; i < 32; ++i) {
      const unsigned b = (address + i * 7) & 0xFF;
      sum += b;
      line += Hex2(b);
    }
    // The checksum is the inverted low byte of the sum over count, address and data. The first
    // record sums to 37 + 3472 = 3509, hex DB5, so it ends in 4A. A line is 80 characters with its
    // line end, so a size of 20000 gives 250 records.
    out += line + Hex2(~sum) + "\r\n";
  }
  return out + "S70500000000FA\r\n";
}

void BM_CheckFourMegabyteFile(benchmark::State& state) {
  const std::string text = SRecordText(4u << 20);
  for (auto _ : state) {
    auto fault = firmware::CheckSRecordText(text);
    if (fault) state.SkipWithError(fault->text.c_str());
    benchmark::DoNotOptimize(fault);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Answers every box with OK or Yes, as a user going through the upgrade.
class AgreeingUi : public platform::QuietUi {
 public:
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons b, platform::MsgIcon, const std::string&) override {
    return b == platform::MsgButtons::YesNo ? platform::MsgResult::Yes : platform::MsgResult::OK;
  }
};

// A whole run with the unit's timings: wake-up, seven files of about 20 kB
// with the 2-second pauses, boot, and the minute of boot messages.
void BM_FullRunUnitTimings(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path() / ("galvora-fwbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir + "/config/Galvora");
  gsim::BootMonitorSim sim;
  sim.SetBootLines({"Channel 4 DSP boot error"});
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // run looks up COM2 and reaches the simulator.
  std::ofstream(dir + "/config/Galvora/galvora.ini") << "[Ports]\nCOM2=" << sim.SlavePath() << "\n";
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  const std::string text = SRecordText(20000);
  firmware::Configuration cfg{2, dir + "/m.s19", dir + "/main", dir + "/tmp", dir + "/op"};
  std::ofstream(cfg.MarshallingCode) << text;
  // Three base names with two extensions each, plus the marshalling code above, make the seven
  // files.
  for (const char* base : {"main", "tmp", "op"})
    for (const char* ext : {".mpm", ".mdm"}) std::ofstream(dir + "/" + base + ext) << text;
  AgreeingUi ui;
  platform::Ui* outerUi = platform::CurrentServices().ui;
  // Code that takes its user interface from the services must get the agreeing one as well, not
  // just the run it is passed to. The former one is put back after the loop because ui is a local.
  platform::CurrentServices().ui = &ui;
  platform::TermiosSerial port;
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    firmware::UpgradeRun run(port, ui, platform::clock(), firmware::BootTimings{}, dir + "/ErrLog.txt", {});
    run.SendUpgrade(cfg, 2);
    cpu += ProcessCpuSeconds() - before;
  }
  platform::CurrentServices().ui = outerUi;
  if (sim.BadRecords() != 0 || sim.Memory().empty()) state.SkipWithError("the monitor did not get the files whole");
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_CheckFourMegabyteFile)->Unit(benchmark::kMillisecond);
// Pauses and boot messages pass in real time, so one iteration has to do, and elapsed time is the
// measure.
BENCHMARK(BM_FullRunUnitTimings)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
