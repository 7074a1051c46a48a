// The experiment's side of the impedance coordination without peers: the
// auxiliary links copied to the FRA channel, and a pass for an FRA channel
// that serves no unit channel.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "../TraceLines.h"
#include "FraRig.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "support/TempDir.h"

using namespace gctl;

namespace {

// A channel that answers attribute reads from a table (a missing entry
// fails) and records the attributes set on it.
class TableChannel : public CChannel {
 public:
  HRESULT SetAttribute(int32_t id, const Variant& v) override {
    set.emplace_back(id, v.ToI4().value_or(-999));
    return failSetFrom >= 0 && id >= failSetFrom ? E_FAIL : S_OK;
  }
  HRESULT GetAttribute(int32_t id, Variant* v) override {
    auto it = table.find(id);
    if (it == table.end()) return E_FAIL;
    *v = Variant::I2(static_cast<int16_t>(it->second));
    return S_OK;
  }
  std::map<int32_t, int32_t> table;
  std::vector<std::pair<int32_t, int32_t>> set;
  int32_t failSetFrom = -1;
};

class ExperimentFraTest : public ::testing::Test {
 protected:
  CExperimentImpl& Exp() {
    if (!exp_) exp_ = std::make_unique<CExperimentImpl>(1, dir / "run", "Galvora",
                                                        EXPERIMENT_FLAGS_DAT_FILE | EXPERIMENT_FLAGS_FRA_FILE, ctrl);
    return *exp_;
  }
  testsupport::TempDir dir;
  CGalvoraCtrl ctrl;
  std::unique_ptr<CExperimentImpl> exp_;
};

TEST_F(ExperimentFraTest, AuxiliaryLinksAreCopiedAndALinkThatCannotBeReadIsSkipped) {
  ASSERT_GE(Exp().Status(), 0);
  struct Case {
    const char* name;
    std::map<int32_t, int32_t> table;
    int32_t failSetFrom;
    HRESULT expected;
    std::vector<std::pair<int32_t, int32_t>> set;
  } cases[] = {
      {"every link", {{0, 3}, {1, -1}, {2, 4}, {3, -1}, {4, 2}}, -1, S_OK, {{1, 3}, {2, -1}, {3, 4}, {4, -1}, {5, 2}}},
      {"link 2 unreadable", {{0, 3}, {2, 4}, {3, -1}, {4, 2}}, -1, S_OK, {{1, 3}, {3, 4}, {4, -1}, {5, 2}}},
      {"a refused link ends the copy", {{0, 3}, {1, 5}, {2, 4}, {3, -1}, {4, 2}}, 2, E_FAIL, {{1, 3}, {2, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableChannel unit, fra;
    unit.table = c.table;
    fra.failSetFrom = c.failSetFrom;
    EXPECT_EQ(Exp().CopyAuxChannelMap(&unit, &fra), c.expected);
    ASSERT_FALSE(fra.set.empty());
    EXPECT_EQ(fra.set.front().first, 0) << "the unit channel's key goes first";
    std::vector<std::pair<int32_t, int32_t>> links(fra.set.begin() + 1, fra.set.end());
    EXPECT_EQ(links, c.set);
  }
  TableChannel unit;
  EXPECT_EQ(Exp().CopyAuxChannelMap(&unit, nullptr), S_OK) << "a unit channel without partner: nothing to do";
}

// The experiment's locked operations trace their entry, the lock they hold
// and their exit; its destruction traces as its construction does.
TEST_F(ExperimentFraTest, LockedOperationsTraceEntryLockAndExit) {
  ASSERT_GE(Exp().Status(), 0);
  Exp().Trace().SetOutputLevel(3);
  auto framed = [](const std::string& op, std::vector<std::string> inner) {
    std::vector<std::string> lines = {"CExperiment::" + op + "()\n", "CExperiment::" + op + "() - Locked\n"};
    lines.insert(lines.end(), inner.begin(), inner.end());
    lines.push_back("CExperiment::" + op + "() - Unlocked\n");
    lines.push_back("CExperiment::" + op + "() exit\n");
    return lines;
  };
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT result;
    std::vector<std::string> lines;
  } cases[] = {
      {"Start", [&] { return Exp().Start(); }, S_OK, framed("Start", {})},
      {"CheckExperiment", [&] { return Exp().CheckExperiment(); }, S_OK, framed("CheckExperiment", {})},
      {"ControlChannel of no channel", [&] { return Exp().ControlChannel(0, 0, CHANNEL_CONTROL_PAUSE); }, E_INVALIDARG,
       framed("ControlChannel", {"CExperiment::ControlChannel Instrument(0), Channel(0), Code(0), FRA(No)\n"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tracetest::TraceLines trace;
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(trace.Starting("CExperiment::"), c.lines);
  }
  tracetest::TraceLines trace;
  exp_.reset();
  const auto lines = trace.Starting("CExperiment::");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "CExperiment::CExperiment()\n");
  EXPECT_EQ(lines.back(), "CExperiment::CExperiment() exit \n");
  EXPECT_EQ(trace.Starting("CExperiment::~"),
            std::vector<std::string>{"CExperiment::~CExperiment() - Thread Terminated OK\n"})
      << "only the thread's end names the destructor";
}

TEST_F(ExperimentFraTest, AnFraChannelWithoutUnitChannelNeverReachesUnitOperations) {
  fratest::Rig rig;
  ASSERT_EQ(rig.ch.AddImpedanceStep(1, fratest::Sweep({1000}),
                                    fratest::Options({{IMPEDANCE_STEP_OPTIONS_NONE, Variant::I4(0)}})),
            S_OK);
  rig.ch.Start();
  rig.ch.StepChange(0, 1, 0);
  // The pass walks the states that need no unit channel and stops at the
  // first that does, leaving the state as it is.
  EXPECT_EQ(Exp().ImpedanceCheckState(nullptr, &rig.ch), S_OK);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_RESET_SENT);
  rig.Ack(rig.ch.OutstandingCommand());
  ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_SETTING_UP_PSTAT);
  EXPECT_EQ(Exp().ImpedanceCheckState(nullptr, &rig.ch), S_OK);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_SETTING_UP_PSTAT);
  EXPECT_EQ(Exp().ImpedanceCheckState(nullptr, &rig.ch), S_OK) << "and again on the next tick, without spinning";
  exp_.reset();  // its command list names the channel: the experiment goes first
}

}  // namespace
