// libpolvenn.so loaded by its path, against simulated Polvenn chambers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "DriverHarness.h"
#include "sim/ChamberSim.h"

namespace {

using drivertest::Block;
using drivertest::Driver;
using drivertest::Lab;
using gsim::ChamberFault;
using gsim::PolvennSim;

Driver& P() { return Driver::Load(POLVENN_LIBRARY); }

// With a period of zero a chamber counts as stable as soon as it meets its set point, so tests
// need not advance the clock.
const char kQuickSettings[] = "%TStablePeriod = 0\n";
// The temperature-only form has five numbers before the digit string; the humidity form has eight.
const char kTemperatureOnly25[] = "$01E 0025.0 0000.0 0000.0 0000.0 0000.0 0101000000000000\r";

class PolvennDriver : public ::testing::Test {
 protected:
  // Runs after each test, including those that already terminated, so the next one starts
  // uninitialised. IdentifyAndStates depends on that for its "DLL is not initialised" checks.
  void TearDown() override {
    char m[256];
    P().Terminate(0, m, 255);
  }
  void Init(Lab& lab, const std::string& text) {
    char m[256] = {};
    ASSERT_EQ(P().Initialise(lab.SetFile(text).c_str(), m, 255), -1) << m;
  }
  short Read(tc::TcControlBlock& cb, float& control, float& sample) {
    // Cleared first so that text left by an earlier call cannot pass for this call's message.
    message[0] = 0;
    return P().TemperatureIs(&cb, message, &control, &sample);
  }
  void Set(tc::TcControlBlock& cb, float kelvin) {
    message[0] = 0;
    P().SetPointTemperature(&cb, message, kelvin);
  }
  char message[256] = {};
};

TEST_F(PolvennDriver, IdentifyAndStates) {
  char identity[64] = "untouched";
  short lo = 0, hi = 0;
  // The name matches despite its lower case: the result is -1 and the identity buffer is left
  // alone. A name that does not match gives 0 and writes the driver's own name.
  EXPECT_EQ(P().Identify("polvenn controllers", identity, 30, &lo, &hi), -1);
  EXPECT_STREQ(identity, "untouched");
  EXPECT_EQ(lo, 170);
  EXPECT_EQ(hi, 575);
  EXPECT_EQ(P().Identify("Kestrova 2000 Series", identity, 30, &lo, &hi), 0);
  EXPECT_STREQ(identity, "Polvenn Controllers");
  // TC_SetPoint is an optional export that the Kestrova library has and this one lacks.
  EXPECT_EQ(dlsym(P().handle, "TC_SetPoint"), nullptr);

  char m[256] = {};
  EXPECT_EQ(P().Terminate(-1, m, 255), 0);
  EXPECT_STREQ(m, "DLL is not initialised");
  auto cb = Block();
  float h = 0;
  EXPECT_EQ(P().HumidityIs(&cb, message, &h), 0);
  EXPECT_STREQ(message, "DLL is not initialised");
  EXPECT_EQ(cb.InstrumentError, -1);
}

TEST_F(PolvennDriver, SetsTwentyFiveDegreesFromTheShippedSettingsAndTurnsHeatersOff) {
  PolvennSim sim;
  Lab lab(sim.SlavePath());
  std::ifstream in(std::string(PROGRAM_DIR) + "/Polvenn.set");
  std::stringstream shipped;
  shipped << in.rdbuf();
  Init(lab, shipped.str() + kQuickSettings);
  auto cb = Block();
  Set(cb, 298.15f);
  EXPECT_EQ(cb.InstrumentError, 0) << message;
  // Exactly one command is expected although the driver also sent a request to learn the chamber's
  // kind; that request shows up only in the log, checked at the end.
  EXPECT_EQ(sim.Commands(), std::vector<std::string>{kTemperatureOnly25});
  float c = 0, s = 0;
  EXPECT_TRUE(drivertest::PollUntilStable([&] { return Read(cb, c, s); }));
  EXPECT_NEAR(c, 298.15f, 1e-3);
  // Exact equality is intended: the driver reports one temperature as both control and sample.
  EXPECT_EQ(c, s);
  float h = 0;
  EXPECT_EQ(P().HumidityIs(&cb, message, &h), -1);  // humidity not tested by default
  char m[256] = {};
  EXPECT_EQ(P().Terminate(-1, m, 255), -1);
  EXPECT_EQ(sim.Commands().back(), "$01E 0025.0 0050.0 0000.0 0000.0 0000.0 0101000000000000\r");
  bool logged = false;
  for (const auto& l : sim.LogLines()) logged = logged || l == "request: $01I\\r";
  EXPECT_TRUE(logged);
}

// The set point's pause and the stability period are taken on the clock
// the caller handed in.
TEST_F(PolvennDriver, ThePauseAndTheStabilityPeriodRunOnTheCallersClock) {
  PolvennSim sim;
  Lab lab(sim.SlavePath());
  Init(lab, "%TStablePeriod = 3600\n");
  auto cb = Block();
  float c = 0, s = 0;
  EXPECT_EQ(Read(cb, c, s), 0);  // first contact: the chamber's kind
  auto& clock = drivertest::TestClock::Instance();
  const int64_t before = clock.NowMs();
  Set(cb, 298.15f);
  EXPECT_EQ(cb.InstrumentError, 0) << message;
  // The pause shows as at least 1000 ms on the test clock, read before and after the call.
  EXPECT_GE(clock.NowMs() - before, 1000);
  EXPECT_EQ(Read(cb, c, s), 0);
  clock.Advance(1800 * 1000);
  EXPECT_EQ(Read(cb, c, s), 0);
  // 1800 s is short of the 3600 s period, so the read before this still gives 0. Another 1801 s
  // makes 3601 s and the period is over.
  clock.Advance(1801 * 1000);
  EXPECT_EQ(Read(cb, c, s), -1);
}

TEST_F(PolvennDriver, ReplyLengthDecidesTheKind) {
  const struct {
    int length;
    bool humidity;
  } cases[] = {{90, false}, {91, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.length);
    PolvennSim::Chamber chamber;
    // True for both cases, so only the reply length, 90 or 91, can make the driver choose
    // differently.
    chamber.hasHumidity = true;
    chamber.replyLength = k.length;
    PolvennSim sim(chamber, 7);
    Lab lab(sim.SlavePath());
    Init(lab, kQuickSettings);
    auto cb = Block(1, 7);
    Set(cb, 233.15f);
    ASSERT_EQ(sim.Commands().size(), 1u);
    // 233.15 K is -40.0 degrees, and the minus sign takes one of the six places, giving -040.0.
    EXPECT_EQ(sim.Commands()[0].substr(0, 12), "$07E -040.0 ");
    EXPECT_EQ(sim.Commands()[0].find("0101100000000000") != std::string::npos, k.humidity);
    char m[256];
    // Both passes use address 7 but expect different kinds, so the kind learnt in one must not
    // survive into the next.
    P().Terminate(0, m, 255);
  }
}

TEST_F(PolvennDriver, HumidityStabilityWhenTested) {
  PolvennSim::Chamber humid;
  humid.hasHumidity = true;
  humid.humidity = 70.0f;
  humid.humiditySetPoint = 70.0f;
  PolvennSim sim(humid);
  Lab lab(sim.SlavePath());
  Init(lab, std::string(kQuickSettings) + "%HStableTarget = 1\n%HStablePeriod = 0\n");
  auto cb = Block();
  P().SetPointHumidity(&cb, message, 40.0f);
  EXPECT_EQ(cb.InstrumentError, 0) << message;
  ASSERT_EQ(sim.Commands().size(), 1u);
  // One command carries both set points, so a change of humidity also sends a temperature, 0025.0
  // here, which the caller never gave.
  EXPECT_EQ(sim.Commands()[0], "$01E 0025.0 0040.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r");
  float h = 0;
  EXPECT_TRUE(drivertest::PollUntilStable([&] { return P().HumidityIs(&cb, message, &h); }));
  EXPECT_NEAR(h, 40.0f, 1e-3);
  // A new set point starts the test afresh.
  P().SetPointHumidity(&cb, message, 80.0f);
  EXPECT_EQ(P().HumidityIs(&cb, message, &h), 0);
}

TEST_F(PolvennDriver, KindWaitsForTheFirstGoodReply) {
  PolvennSim::Chamber chamber;
  chamber.hasHumidity = true;
  PolvennSim sim(chamber);
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  auto cb = Block();
  sim.QueueFault(ChamberFault::FewNumbers);
  Set(cb, 298.15f);
  EXPECT_EQ(cb.InstrumentError, -1);
  EXPECT_STREQ(message, "Error -9 Reading data");
  // The queued fault spoiled one reply only, yet this call fails too, because no good reply has
  // settled the kind. Its set point is kept for later.
  Set(cb, 303.15f);
  EXPECT_EQ(cb.InstrumentError, -1);
  EXPECT_TRUE(sim.Commands().empty());  // nothing sent in an unknown form
  // The first good reply decides: a humidity chamber, which gets the set points.
  float c = 0, s = 0;
  Read(cb, c, s);
  EXPECT_EQ(cb.InstrumentError, 0) << message;
  ASSERT_EQ(sim.Commands().size(), 1u);
  // 303.15 K is 30.0 degrees: the later of the two refused set points is the one sent, not the
  // first.
  EXPECT_EQ(sim.Commands()[0], "$01E 0030.0 0050.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r");
}

TEST_F(PolvennDriver, SilentFirstContactReportsTheReadingError) {
  PolvennSim sim;
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  auto cb = Block();
  sim.QueueFault(ChamberFault::Silence);
  float c = 0, s = 0;
  EXPECT_EQ(Read(cb, c, s), 0);
  // Silence is reported as -2, while a reply with too few numbers or garbage gives -9 in the
  // neighbouring tests.
  EXPECT_STREQ(message, "Error -2 Reading data");
  EXPECT_EQ(cb.InstrumentError, -1);
}

TEST_F(PolvennDriver, FailedReadsAreNeverStable) {
  PolvennSim sim;
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  auto cb = Block();
  Set(cb, 298.15f);
  float c = 0, s = 0;
  // Stability is reached first, so the zeros that follow can only come from the failed reads.
  ASSERT_TRUE(drivertest::PollUntilStable([&] { return Read(cb, c, s); }));
  sim.QueueFault(ChamberFault::FewNumbers);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_EQ(cb.InstrumentError, -1);
  EXPECT_STREQ(message, "Error -9 Reading data");
  // A failed read still hands back the last good temperature, so callers must look at
  // InstrumentError and not at the value.
  EXPECT_NEAR(c, 298.15f, 1e-3);
  sim.QueueFault(ChamberFault::Garbage);
  EXPECT_EQ(Read(cb, c, s), 0);
  EXPECT_STREQ(message, "Error -9 Reading data");
  // One good read is enough to be stable again, as the period is zero.
  EXPECT_EQ(Read(cb, c, s), -1);
}

TEST_F(PolvennDriver, EveryThirdGoodReadChecksTheSetPoints) {
  PolvennSim sim;
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  auto cb = Block();
  Set(cb, 298.15f);  // first contact is the first good read
  ASSERT_EQ(sim.Commands().size(), 1u);
  float c = 0, s = 0;
  // Set made good read 1, so the two reads below are 2 and 3 and the check falls on the second of
  // them.
  sim.LoseSetPoint(1, 24.95f);
  Read(cb, c, s);
  Read(cb, c, s);  // third good read: a difference of 0.05 is kept
  EXPECT_EQ(sim.Commands().size(), 1u);
  // The difference is now 0.2 degrees, but reads 4 and 5 do not check; read 6 does and sends the
  // set point again.
  sim.LoseSetPoint(1, 24.8f);
  Read(cb, c, s);
  Read(cb, c, s);
  EXPECT_EQ(sim.Commands().size(), 1u);
  Read(cb, c, s);  // sixth good read
  ASSERT_EQ(sim.Commands().size(), 2u);
  EXPECT_EQ(sim.Commands()[1], kTemperatureOnly25);
}

TEST_F(PolvennDriver, EachChamberKeepsItsOwnValuesAndCount) {
  PolvennSim::Chamber cold;
  cold.temperature = -10.0f;
  cold.temperatureSetPoint = -10.0f;
  PolvennSim sim;
  sim.AddChamber(2, cold);
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  auto one = Block(1, 1), two = Block(1, 2);
  float c = 0, s = 0;
  Read(two, c, s);
  EXPECT_NEAR(c, 263.15f, 1e-3);
  // Reading chamber one in between would overwrite a last value shared by both, and the failed
  // read below would then not return -10 degrees, or 263.15 K.
  Read(one, c, s);
  sim.QueueFault(ChamberFault::FewNumbers);
  EXPECT_EQ(Read(two, c, s), 0);
  EXPECT_NEAR(c, 263.15f, 1e-3);  // its own last value, not the other chamber's
}

TEST_F(PolvennDriver, TerminateTurnsEveryChamberOffEvenWhenOneIsSilent) {
  PolvennSim::Chamber humid;
  humid.hasHumidity = true;
  PolvennSim sim;
  sim.AddChamber(2, humid);
  Lab lab(sim.SlavePath());
  Init(lab, kQuickSettings);
  auto one = Block(1, 1), two = Block(1, 2);
  float c = 0, s = 0;
  // Both chambers are read first so that the driver has met them and knows which command form each
  // one takes.
  Read(one, c, s);
  Read(two, c, s);
  sim.QueueFault(ChamberFault::Silence);  // the first off command goes unanswered
  char m[256] = {};
  EXPECT_EQ(P().Terminate(-1, m, 255), -1);
  auto commands = sim.Commands();
  ASSERT_EQ(commands.size(), 2u);
  // The unanswered command is listed as well. The order is part of the check: chamber two goes
  // first although it was contacted last, and each chamber gets the form of its own kind.
  EXPECT_EQ(commands[0], "$02E 0025.0 0050.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r");
  EXPECT_EQ(commands[1], "$01E 0025.0 0050.0 0000.0 0000.0 0000.0 0101000000000000\r");
}

}  // namespace

namespace {

// The dynamic symbols a library defines, as nm lists them.
std::set<std::string> DefinedSymbols(const std::string& library) {
  std::set<std::string> names;
  // The deleter closes the pipe on every return. popen starts a shell, so a missing nm gives empty
  // output, not a null pointer, and its complaint is discarded.
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(("nm -D --defined-only '" + library + "' 2>/dev/null").c_str(), "r"),
                                          ::pclose);
  if (!p) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p.get())) {
    std::istringstream is(line);
    std::string address, kind, name;
    // A line such as "0000000000001139 T TC_Identify" has three fields and the third is kept;
    // lines with fewer are skipped.
    if (is >> address >> kind >> name) names.insert(name);
  }
  return names;
}

TEST(DriverLibraries, ExportOnlyTheDriverFunctions) {
  const std::set<std::string> common = {"TC_Identify",      "TC_Initialise",       "TC_SetPointTemperature",
                                        "TC_TemperatureIs", "TC_SetPointHumidity", "TC_HumidityIs",
                                        "TC_Terminate",     "TC_SetClock"};
  std::set<std::string> kestrova = common;
  kestrova.insert("TC_SetPoint");
  const struct {
    const char* library;
    std::set<std::string> exports;
  } cases[] = {{KESTROVA_LIBRARY, kestrova}, {POLVENN_LIBRARY, common}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    auto names = DefinedSymbols(c.library);
    // An empty set is taken to mean that nm could not run. The skip leaves the whole test, so
    // later libraries are not looked at either.
    if (names.empty()) GTEST_SKIP() << "nm is not available";
    // The sets must be equal, so an extra symbol leaking out of a library fails just as a missing
    // driver function does.
    EXPECT_EQ(names, c.exports);
  }
}

}  // namespace
