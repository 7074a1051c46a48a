// libkestrova.so loaded by its path, against simulated Kestrova controllers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DriverHarness.h"
#include "sim/ChamberSim.h"

namespace {

using drivertest::Block;
using drivertest::Driver;
using drivertest::Lab;
using gsim::ChamberFault;
using gsim::KestrovaSim;

Driver& K() { return Driver::Load(KESTROVA_LIBRARY); }

std::string ShippedSettings() {
  std::ifstream in(std::string(PROGRAM_DIR) + "/Kestrova.set");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Settings for the tests: a stability period of 0 s, so a settled chamber
// is stable as soon as a reading is a second old.
const char kQuickSettings[] = "%TStabPeriod = 0\n";
// The same with a short wait for a reply, for tests whose controller stays
// silent or answers wrongly on purpose: each such attempt waits the reply
// time-out out, and the simulated controller on its pseudo-terminal answers
// a good request well within it.
const char kQuickSettingsShortReplyWait[] = "%TStabPeriod = 0\n%ReplyTimeout = 200\n";

class KestrovaDriver : public ::testing::Test {
 protected:
  void TearDown() override {
    char m[256];
    K().Terminate(0, m, 255);
  }
  void Init(Lab& lab, const std::string& text) {
    char m[256] = {};
    ASSERT_EQ(K().Initialise(lab.SetFile(text).c_str(), m, 255), -1) << m;
  }
  short Read(tc::TcControlBlock& cb, float& control, float& sample) {
    message[0] = 0;
    return K().TemperatureIs(&cb, message, &control, &sample);
  }
  char message[256] = {};
};

std::string Frame(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  uint16_t crc = 0xFFFF;
  for (unsigned char c : s) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  s += static_cast<char>(crc & 0xFF);
  s += static_cast<char>(crc >> 8);
  return gsim::HexBytes(s);
}

bool Logged(const KestrovaSim& sim, const std::string& line) {
  for (const auto& l : sim.LogLines())
    if (l == line) return true;
  return false;
}

TEST_F(KestrovaDriver, IdentifyWorksUninitialised) {
  const struct {
    const char* model;
    short length;
    short result;
    std::string identity;
  } cases[] = {
      {"kestrova 2000 series", 30, -1, "untouched"},
      {"KESTROVA 2000 SERIES", 30, -1, "untouched"},
      {"no such chamber", 30, 0, "Kestrova 2000 Series"},
      {"", 10, 0, "Kestrova "},
      {"x", 1, 0, ""},
      {"x", 0, 0, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    char identity[64] = "untouched";
    short lo = -5, hi = -5;
    EXPECT_EQ(K().Identify(c.model, identity, c.length, &lo, &hi), c.result);
    EXPECT_EQ(identity, c.identity);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1500);
  }
}

TEST_F(KestrovaDriver, StatesAndCommonMessages) {
  KestrovaSim sim;
  Lab lab(sim.SlavePath());
  auto cb = Block();
  float c = 0, s = 0;
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_STREQ(message, "DLL is not initialised");
  EXPECT_EQ(cb.InstrumentError, -1);
  // The humidity functions answer in any state.
  float h = 0;
  cb.InstrumentError = 0;
  EXPECT_EQ(K().HumidityIs(&cb, message, &h), -1);
  EXPECT_FLOAT_EQ(h, 20.0f);
  EXPECT_STREQ(message, "Humidity Not Implemented");
  EXPECT_EQ(cb.InstrumentError, -1);
  EXPECT_EQ(K().Terminate(-1, message, 255), -1);  // nothing to turn off

  char m[256] = {};
  EXPECT_EQ(K().Initialise((lab.dir / "missing.set").c_str(), m, 255), 0);
  EXPECT_EQ(std::string(m), "Could not open initialisation file\n" + lab.dir / "missing.set");
  Init(lab, "%BaudRate = 19200\n");
  EXPECT_EQ(K().Initialise(lab.SetFile("%Nonsense=1\n").c_str(), m, 255), 0);
  EXPECT_STREQ(m, "DLL is already initialised");

  auto far = Block(9);
  EXPECT_EQ(Read(far, c, s), 0);
  EXPECT_STREQ(message, "Failed to open port for Device");
  auto shortMessage = Block(9);
  shortMessage.MessageLength = 1;
  std::strcpy(message, "xyz");
  K().TemperatureIs(&shortMessage, message, &c, &s);
  EXPECT_STREQ(message, "");
  EXPECT_EQ(sim.Requests(), 0);

  // After the end the per-device calls are refused again; identifying still works.
  auto cb1 = Block();
  EXPECT_EQ(Read(cb1, c, s), 0);
  EXPECT_EQ(cb1.InstrumentError, 0) << message;
  EXPECT_EQ(K().Terminate(0, m, 255), -1);
  EXPECT_EQ(Read(cb1, c, s), 0);
  EXPECT_STREQ(message, "DLL is not initialised");
  char identity[30] = {};
  short lo = 0, hi = 0;
  EXPECT_EQ(K().Identify("?", identity, 30, &lo, &hi), 0);
  EXPECT_STREQ(identity, "Kestrova 2000 Series");
}

TEST_F(KestrovaDriver, SetsTwentyFiveDegreesFromTheShippedSettingsAndTurnsHeatersOff) {
  KestrovaSim sim;
  Lab lab(sim.SlavePath());
  Init(lab, ShippedSettings() + kQuickSettings);
  auto cb = Block();
  K().SetPointTemperature(&cb, message, 298.15f);
  EXPECT_EQ(cb.InstrumentError, 0) << message;
  // Identity, then 25.0 to the set point register.
  EXPECT_TRUE(Logged(sim, "request: " + Frame({1, 3, 0, 122, 0, 1})));
  EXPECT_TRUE(Logged(sim, "reply: " + Frame({1, 3, 2, 0x26, 0x01})));
  EXPECT_TRUE(Logged(sim, "request: " + Frame({1, 0x10, 0x80, 0x04, 0, 2, 4, 0x41, 0xC8, 0, 0})));
  float c = 0, s = 0;
  EXPECT_TRUE(drivertest::PollUntilStable([&] { return Read(cb, c, s); }));
  EXPECT_NEAR(c, 298.15f, 1e-3);
  EXPECT_NEAR(s, 298.15f, 1e-3);
  EXPECT_EQ(cb.InstrumentError, 0) << message;
  // Off state of the shipped file: manual mode, output 0.
  EXPECT_EQ(K().Terminate(-1, message, 255), -1) << message;
  EXPECT_EQ(sim.Register(1, 273), 1);
  EXPECT_FLOAT_EQ(sim.Float(1, 32774), 0.0f);
  EXPECT_TRUE(Logged(sim, "request: " + Frame({1, 0x10, 0x01, 0x11, 0, 1, 2, 0, 1})));
}

TEST_F(KestrovaDriver, FahrenheitAndCelsiusControllersShareAPort) {
  KestrovaSim::Controller fahrenheit;
  fahrenheit.units = 1;
  fahrenheit.temperature = 68.0f;
  KestrovaSim sim;
  sim.AddController(2, fahrenheit);
  Lab lab(sim.SlavePath());
  Init(lab, std::string(kQuickSettings) + "%OffTemperature = 293.15\n%PID_TABLE_START\n%VERSION = 2\n"
                                          "% 1500.0, 0, 10.0, 200, 30, 4.0, 5.0, 1.0\n%PID_TABLE_END\n");
  auto celsius = Block(1, 1), f = Block(1, 2);
  K().SetPointTemperature(&celsius, message, 298.15f);
  K().SetPointTemperature(&f, message, 298.15f);
  EXPECT_NEAR(sim.Float(1, 32772), 25.0f, 1e-4);
  EXPECT_NEAR(sim.Float(2, 32772), 77.0f, 1e-4);
  EXPECT_FLOAT_EQ(sim.Float(1, 32780), 10.0f);  // Pb
  EXPECT_FLOAT_EQ(sim.Float(2, 32780), 18.0f);
  EXPECT_FLOAT_EQ(sim.Float(2, 32804), 7.2f);   // Hcb
  EXPECT_EQ(sim.Register(2, 32784) << 16 | sim.Register(2, 32785), 200);  // Ti unchanged
  float c = 0, s = 0;
  EXPECT_TRUE(drivertest::PollUntilStable([&] { return Read(f, c, s); }));
  EXPECT_NEAR(c, 298.15f, 1e-3);
  EXPECT_EQ(K().Terminate(-1, message, 255), -1) << message;
  EXPECT_NEAR(sim.Float(1, 32772), 20.0f, 1e-4);
  EXPECT_NEAR(sim.Float(2, 32772), 68.0f, 1e-4);
}

TEST_F(KestrovaDriver, ControllerFoundInManualMode) {
  KestrovaSim::Controller manual;
  manual.manual = 1;
  manual.temperature = 25.0f;
  KestrovaSim sim(manual);
  sim.AddController(2, manual);
  Lab lab(sim.SlavePath());
  Init(lab, std::string(kQuickSettings) + "%OffManualOutput = 120\n");
  auto one = Block(1, 1), two = Block(1, 2);
  float c = 0, s = 0;
  // Read while still in the manual mode it was found in: never stable.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(two, c, s), 0);
  EXPECT_NEAR(c, 298.15f, 1e-3);
  EXPECT_EQ(sim.Register(2, 273), 1);
  K().SetPointTemperature(&one, message, 298.15f);
  EXPECT_EQ(sim.Register(1, 273), 0);  // switched to automatic once
  EXPECT_TRUE(drivertest::PollUntilStable([&] { return Read(one, c, s); }));
  sim.SetRegister(2, 273, 7);  // marks what the off state must not touch
  // The off output is held within the controller's bounds (0 to 100 here);
  // the controller that never got a set point is left alone.
  EXPECT_EQ(K().Terminate(-1, message, 255), -1);
  EXPECT_EQ(sim.Register(1, 273), 1);
  EXPECT_FLOAT_EQ(sim.Float(1, 32774), 100.0f);
  EXPECT_EQ(sim.Register(2, 273), 7);
}

TEST_F(KestrovaDriver, OffStateRefusedByOneControllerIsReported) {
  KestrovaSim sim;
  sim.AddController(2, KestrovaSim::Controller{});
  Lab lab(sim.SlavePath());
  Init(lab, std::string(kQuickSettings) + "%OffTemperature = 283.15\n");
  auto one = Block(1, 1), two = Block(1, 2);
  float c = 0, s = 0;
  Read(one, c, s);
  Read(two, c, s);
  // The newest controller (address 2) is turned off first and refuses.
  sim.QueueFault(ChamberFault::Exception, 3);
  char m[256] = {};
  EXPECT_EQ(K().Terminate(-1, m, 255), 0);
  EXPECT_STREQ(m, "Unable to turn heaters off");
  EXPECT_NEAR(sim.Float(1, 32772), 10.0f, 1e-4);  // the other one is still turned off
  EXPECT_NEAR(sim.Float(2, 32772), 20.0f, 1e-4);
}

TEST_F(KestrovaDriver, AddressesOutsideTheSlaveRangeSendNothing) {
  KestrovaSim sim;
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  for (int address : {0, 248, 257, -1}) {
    SCOPED_TRACE(address);
    auto cb = Block(1, address);
    float c = 0, s = 0;
    EXPECT_EQ(Read(cb, c, s), 0);
    EXPECT_STREQ(message, "Temperature Controller missing or wrong type");
    EXPECT_EQ(cb.InstrumentError, -1);
    K().SetPointTemperature(&cb, message, 298.15f);
    EXPECT_EQ(cb.InstrumentError, -1);
  }
  EXPECT_EQ(sim.Requests(), 0);
}

TEST_F(KestrovaDriver, FirstContactFailsUntilManualFlagAndUnitsAreRead) {
  KestrovaSim::Controller f;
  f.units = 1;
  f.temperature = 77.0f;
  KestrovaSim sim(f);
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettingsShortReplyWait);
  auto cb = Block();
  float c = 0, s = 0;
  // Identity answered, the manual flag refused three times.
  sim.QueueFault(ChamberFault::None);
  sim.QueueFault(ChamberFault::Exception, 3);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_STREQ(message, "Temperature Controller missing or wrong type");
  // Then the units register.
  sim.QueueFault(ChamberFault::None, 2);
  sim.QueueFault(ChamberFault::OtherFunction, 3);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_STREQ(message, "Temperature Controller missing or wrong type");
  // The next call tries again and reads the controller's °F.
  Read(cb, c, s);
  EXPECT_EQ(cb.InstrumentError, 0) << message;
  EXPECT_NEAR(c, 298.15f, 1e-3);
}

// The stability period is counted on the clock the caller handed in: an
// hour's period is met by an hour of the test's clock, in no real time.
TEST_F(KestrovaDriver, TheStabilityPeriodRunsOnTheCallersClock) {
  KestrovaSim sim;
  Lab lab(sim.SlavePath());
  Init(lab, "%TStabPeriod = 3600\n");
  auto cb = Block();
  K().SetPointTemperature(&cb, message, 298.15f);
  float c = 0, s = 0;
  EXPECT_EQ(Read(cb, c, s), 0);
  drivertest::TestClock::Instance().Advance(1800 * 1000);
  EXPECT_EQ(Read(cb, c, s), 0);
  drivertest::TestClock::Instance().Advance(1801 * 1000);
  EXPECT_EQ(Read(cb, c, s), -1);
  EXPECT_EQ(cb.InstrumentError, 0) << message;
}

TEST_F(KestrovaDriver, FailedReadsAreNeverStable) {
  KestrovaSim sim;
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettingsShortReplyWait);
  auto cb = Block();
  K().SetPointTemperature(&cb, message, 298.15f);
  float c = 0, s = 0;
  ASSERT_TRUE(drivertest::PollUntilStable([&] { return Read(cb, c, s); }));
  const struct {
    ChamberFault fault;
    const char* message;
  } cases[] = {
      {ChamberFault::OtherAddress, "Error -2 Reading data"},
      {ChamberFault::OtherFunction, "Error -2 Reading data"},
      {ChamberFault::ShortByteCount, "Error -2 Reading data"},
      {ChamberFault::Exception, "Error -3 Reading data"},
      {ChamberFault::Silence, "Error -2 Reading data"},
      {ChamberFault::BadCrc, "Error -1 Reading data"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    sim.QueueFault(k.fault, 3);
    EXPECT_EQ(Read(cb, c, s), 0);
    EXPECT_EQ(cb.InstrumentError, -1);
    EXPECT_STREQ(message, k.message);
    EXPECT_NEAR(c, 298.15f, 1e-3);  // the last good value stands
    EXPECT_EQ(Read(cb, c, s), -1);  // the controller answers again
  }
  // The fourth failed read in a row names the heater temperature.
  sim.QueueFault(ChamberFault::Exception, 12);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_STREQ(message, "Heater Temperature Read failed");
}

TEST_F(KestrovaDriver, LastValuesBelongToEachController) {
  KestrovaSim::Controller hot;
  hot.temperature = 40.0f;
  KestrovaSim sim;
  sim.AddController(2, hot);
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  auto one = Block(1, 1), two = Block(1, 2);
  float c = 0, s = 0;
  Read(two, c, s);
  EXPECT_NEAR(c, 313.15f, 1e-3);
  Read(one, c, s);
  EXPECT_NEAR(c, 293.15f, 1e-3);
  sim.QueueFault(ChamberFault::Exception, 3);
  EXPECT_EQ(Read(two, c, s), 0);
  EXPECT_EQ(two.InstrumentError, -1);
  EXPECT_NEAR(c, 313.15f, 1e-3);
}

TEST_F(KestrovaDriver, LateReplyIsNotTakenForTheNextRegister) {
  KestrovaSim::Controller twoLoop;
  twoLoop.identity = 0x2600;
  twoLoop.temperature = 30.0f;
  twoLoop.sampleOffset = -5.0f;
  KestrovaSim sim(twoLoop);
  sim.SetLateDelayMs(1100);
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  auto cb = Block();
  float c = 0, s = 0;
  Read(cb, c, s);
  // The sample reply comes late; the retry gets its own answer at once and
  // the late one lands in the receive queue afterwards.
  sim.QueueFault(ChamberFault::None);
  sim.QueueFault(ChamberFault::LateReply);
  Read(cb, c, s);
  for (int i = 0; i < 1000 && sim.LateRepliesSent() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(sim.LateRepliesSent(), 1);
  Read(cb, c, s);
  EXPECT_NEAR(c, 303.15f, 1e-3);
  EXPECT_NEAR(s, 298.15f, 1e-3);
}

TEST_F(KestrovaDriver, AutoTuneEndsInAPidFile) {
  KestrovaSim::Controller tuning;
  tuning.tunePolls = 2;
  KestrovaSim sim(tuning);
  // What the controller holds once it has tuned itself (the cutbacks are
  // set below, after the driver's own cutbacks for the tune).
  sim.SetFloat(1, 32780, 12.5f);
  sim.SetRegister(1, 32784, 0);
  sim.SetRegister(1, 32785, 200);
  sim.SetRegister(1, 32786, 0);
  sim.SetRegister(1, 32787, 30);
  sim.SetFloat(1, 32806, 1.0f);
  Lab lab(sim.SlavePath());
  Init(lab, std::string(kQuickSettings) + "%PID_TABLE_START\n% 1500.0, 1\n%PID_FILE \"tuned.pid\"\n%PID_TABLE_END\n");
  auto cb = Block();
  K().SetPointTemperature(&cb, message, 298.15f);
  EXPECT_FLOAT_EQ(sim.Float(1, 32804), 3.0f);  // cutbacks for the tune
  EXPECT_FLOAT_EQ(sim.Float(1, 32802), 3.0f);
  EXPECT_EQ(sim.Register(1, 270), 1);  // tune started
  EXPECT_FLOAT_EQ(sim.Float(1, 32838), 0.0f);   // held-back value set aside
  sim.SetFloat(1, 32804, 10.0f);
  sim.SetFloat(1, 32802, 9.0f);
  const std::string pid = lab.dir / "data/tuned.pid";
  float c = 0, s = 0;
  // A failed read of the tune register keeps the tune running.
  sim.QueueFault(ChamberFault::None);
  sim.QueueFault(ChamberFault::Exception, 3);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_FALSE(std::ifstream(pid).good());
  // Tune register reads 0: the values are read back and saved.
  EXPECT_EQ(Read(cb, c, s), 0);
  std::ifstream in(pid);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("% 1500.00, 0, 1.250000e+01,        200,         30, 1.000000e+01, 9.000000e+00, "
                            "1.000000e+00;\n"),
            std::string::npos)
      << text.str();
  EXPECT_FLOAT_EQ(sim.Float(1, 32838), 5.0f);  // held-back value put back
  EXPECT_TRUE(drivertest::PollUntilStable([&] { return Read(cb, c, s); }));
}

TEST_F(KestrovaDriver, FailedReadBackLeavesTheBandAndWritesNoPidFile) {
  KestrovaSim::Controller tuning;
  tuning.tunePolls = 0;
  KestrovaSim sim(tuning);
  Lab lab(sim.SlavePath());
  Init(lab, std::string(kQuickSettings) + "%PID_TABLE_START\n% 1500.0, 1\n%PID_FILE \"tuned.pid\"\n%PID_TABLE_END\n");
  auto cb = Block();
  K().SetPointTemperature(&cb, message, 298.15f);
  float c = 0, s = 0;
  // Control temperature and tune register answered, Pb refused.
  sim.QueueFault(ChamberFault::None, 2);
  sim.QueueFault(ChamberFault::Exception, 3);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_FALSE(std::ifstream(lab.dir / "data/tuned.pid").good());
  // The band is still an auto band: the next set point tunes again.
  K().SetPointTemperature(&cb, message, 300.15f);
  EXPECT_EQ(sim.Register(1, 270), 1);
}

TEST_F(KestrovaDriver, AutoBandOnTwoLoopControllerIsRefusedButTheSetPointWritten) {
  KestrovaSim::Controller twoLoop;
  twoLoop.identity = 0x26F0;
  KestrovaSim sim(twoLoop);
  Lab lab(sim.SlavePath());
  Init(lab, std::string(kQuickSettings) + "%PID_TABLE_START\n% 1500.0, 1\n%PID_TABLE_END\n");
  auto cb = Block();
  K().SetPoint(&cb, message, 298.15f);
  EXPECT_EQ(cb.InstrumentError, -1);
  EXPECT_STREQ(message, "Auto-tune NOT Supported for 2600/2700 series");
  EXPECT_FLOAT_EQ(sim.Float(1, 32772), 25.0f);
  EXPECT_EQ(sim.Register(1, 3072), 0);
}

}  // namespace
