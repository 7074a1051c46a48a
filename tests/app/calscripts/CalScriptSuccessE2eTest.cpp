// The example calibration script end to end: Start on a simulated unit
// whose channel 1 reads 2% low on its 10 V range, the simulated station's
// calibrator in place of that channel's cell, test steps run through the
// run owner and the real engine into cal.dat. The script computes the new
// gain, writes it into the PC copy and the unit's flash, and a checking run
// at 5 V passes; the serial's .log and .txt are written.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "CalScriptE2eFixture.h"
#include "session/SessionRuns.h"
#include "caltables/SessionCalibration.h"
#include "hardware/SessionSystem.h"

namespace {

using calscripttest::CalScriptE2e;
using calscripttest::FileText;
using calscripttest::Listing;

// galvora-sim run as the lab runs it, ended with the test. Its lines on
// standard output say where it listens.
class SimulatorProgram {
 public:
  explicit SimulatorProgram(std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    args.insert(args.begin(), GALVORA_SIM_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::dup2(fds[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~SimulatorProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  SimulatorProgram(const SimulatorProgram&) = delete;
  SimulatorProgram& operator=(const SimulatorProgram&) = delete;

  // The next line of its output that begins with `start` (without it); empty
  // after 20 s or at its end.
  std::string LineAfter(const std::string& start) {
    for (int waited = 0; out_ >= 0 && waited < 200;) {
      for (size_t eol; (eol = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, eol);
        pending_.erase(0, eol + 1);
        if (line.rfind(start, 0) == 0) return line.substr(start.size());
      }
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        ++waited;
        continue;
      }
      char buf[256];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      pending_.append(buf, static_cast<size_t>(n));
    }
    return {};
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

TEST_F(CalScriptE2e, TheExampleScriptCalibratesTheTenVoltGainOfChannelOne) {
  sim.SetGainError(1, true, 1, 2.0);
  const float trueGain = sim.CalTables().TrueConstant(1, 8);
  ASSERT_NEAR(trueGain, FlashConstant(1, 8) * 1.02, 1e-5);
  const std::string negativeGain = sim.CalTables().Table(1).substr(12, 4);

  StartWithFile(std::filesystem::path(CALSCRIPT_DATA_DIR) / "channel1-10V-gain.txt");

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "End of script file. Tests complete.") << Listing(progress);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), "Result read ok from file"), 3) << Listing(progress);
  EXPECT_TRUE(Shown("Verified OK")) << Listing(progress);
  EXPECT_TRUE(Shown("Channel 1 10 V gain calibrated")) << Listing(progress);
  EXPECT_FALSE(Runs().CalibrationRunInProgress);
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(appData) / "cal.dat"));

  // Before calibration the unit read 8 V and 1 V 2% low.
  EXPECT_NEAR(state.ValueStore[0], 8.0f, 1e-6);
  EXPECT_NEAR(state.ValueStore[2], 8.0 / 1.02, 5e-4);
  EXPECT_NEAR(state.ValueStore[3], 1.0 / 1.02, 1e-4);

  // The new gain is the channel's true gain, in the PC copy, the unit's
  // flash and the RAM it measures with; nothing else of the table moved.
  const float newGain = FlashConstant(1, 8);
  EXPECT_NEAR(newGain, trueGain, trueGain * 5e-5);
  EXPECT_EQ(state.FunctionResult, newGain);
  EXPECT_EQ(std::string(CalBytes(CalDataMainChannel()[0][0])), sim.CalTables().Table(1));
  EXPECT_EQ(sim.CalTables().RamTable(1), sim.CalTables().Table(1));
  EXPECT_EQ(sim.CalTables().Table(1).substr(12, 4), negativeGain);

  // The checking run: the unit now reads the calibrator's 5 V.
  EXPECT_TRUE(state.TestPassed);
  EXPECT_NEAR(state.Voltage7350, 5.0f, 5e-4);

  const std::string log = FileText(logFolder / "A1.log");
  EXPECT_TRUE(std::regex_match(log, std::regex("Test Number, Channel 1, Channel 2, Channel 3, Channel 4, Channel 5, "
                                               "Channel 6, Channel 7, Channel 8\r\n"
                                               "1, Pass [45]\\.[0-9]{4}E[+-][0-9]+(, ){7}\r\n")))
      << log;
  const std::string txt = FileText(logFolder / "A1.txt");
  EXPECT_EQ(txt.rfind("7350 Calibration Log\r\nSerial No. : A1\r\n\r\n", 0), 0u) << txt;
  EXPECT_TRUE(std::regex_match(txt.substr(std::min<size_t>(txt.size(), 41)), std::regex("[45](\\.[0-9]+)?\r\n"))) << txt;
}

TEST_F(CalScriptE2e, AGainWrittenToRamCorrectsTheReadingsUntilTheFlashIsReadBack) {
  sim.SetGainError(1, true, 1, 2.0);
  const std::string flash = sim.CalTables().Table(1);
  // The two points of an earlier measurement: DVM 8 V and 1 V, the unit 2% low.
  StartWith({"CHANNEL 1", "LOCATION 8", "CURRENT", "LEVEL 0", "VOLTAGERANGE 10V", "RATE 10", "DURATION 2",
             "STORE 1 8", "STORE 2 1", "STORE 3 7.843137", "STORE 4 0.9803922", "FUNCTION CAL_GAIN", "WRITERAM",
             "CALV 5", "RUN", "WAITFORTESTEND", "LIMITLOWER 4.995", "LIMITUPPER 5.005", "CHECK7350V",
             "IFFAIL TEXT Check failed", "READFLASH", "VIEW", "END"});

  EXPECT_EQ(progress.back(), "End of script file. Tests complete.") << Listing(progress);
  EXPECT_TRUE(state.TestPassed) << Listing(progress);
  EXPECT_NEAR(state.Voltage7350, 5.0f, 5e-4);
  EXPECT_TRUE(Shown("Value " + calscripts::NumberText(state.FunctionResult) + " written to ram at location 8"));
  // The value goes as its number text (seven significant digits).
  EXPECT_EQ(sim.CalTables().RamConstant(1, 8), std::stof(calscripts::NumberText(state.FunctionResult)));
  // Flash keeps the old gain, and reading it back brings it into the PC copy.
  EXPECT_EQ(sim.CalTables().Table(1), flash);
  EXPECT_TRUE(Shown("Value held in channel 1 table at location 8 = 1.0102")) << Listing(progress);
  EXPECT_EQ(std::string(CalBytes(CalDataMainChannel()[0][0])), flash);
}

TEST_F(CalScriptE2e, TheSimulatorProgramsStationCalibratesItsFirstUnitWithTheExampleScript) {
  station.reset();  // the program's station takes the test's socket
  // The unit runs on the fixture's time scale (kTimeScale).
  SimulatorProgram program(
      {"--station", "--gain-error", "2", "--time-scale", std::to_string(static_cast<int>(calscripttest::kTimeScale)),
       "--station-polls", "1"});
  const std::string port = program.LineAfter("unit 0 listening on 127.0.0.1:");
  ASSERT_FALSE(port.empty());
  ASSERT_EQ(program.LineAfter("calibration station on "), platform::StationSocketPath("labview", "dde"));
  TheSystem().UnitAt(0).SetPortNumber(static_cast<int16_t>(std::stoi(port)));

  StartWithFile(std::filesystem::path(CALSCRIPT_DATA_DIR) / "channel1-10V-gain.txt");

  EXPECT_EQ(progress.back(), "End of script file. Tests complete.") << Listing(progress);
  EXPECT_TRUE(Shown("Channel 1 10 V gain calibrated")) << Listing(progress);
  // Channel 1 read the calibrator 2% low, and reads it within the limits now.
  EXPECT_NEAR(state.ValueStore[2], 8.0 / 1.02, 5e-4);
  EXPECT_NEAR(state.FunctionResult, 1.0102 * 1.02, 1e-4);
  EXPECT_NEAR(state.Voltage7350, 5.0f, 5e-4);
  EXPECT_EQ(sim.FrameLog().size(), 0u);  // the unit in the test's own process was never asked
}

}  // namespace
