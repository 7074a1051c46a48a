// The experiment's side of the impedance coordination without peers: the
// auxiliary links copied to the FRA channel, and a pass for an FRA channel
// that serves no unit channel.
#include <gtest/gtest.h>

#include <map>

#include "FraRig.h"
#include "control/CExperimentImpl.h"
#include "control/CGalvoraCtrl.h"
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
