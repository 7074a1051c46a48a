#pragma once
// The graph set-up model under test: a fresh model over trace files written
// into the test's folder, which stands as the project folder.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../experiment/ModelFixture.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "graphsetup/GraphSetupModel.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "session/CurrentSettings.h"
#include "shared/AxisTables.h"
#include "TraceFiles.h"
#include "session/SessionOptions.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"

namespace gstest {

using graphsetup::Axis;
using graphsetup::GraphSetupModel;


class GraphSetupTest : public testsupport::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    gstest::WriteTraceFiles(dir, {"a.dat", "b.dat", "c.dat", "Data/cell.dat"}, {"a.fra", "x.fra"});
  }
  void TearDown() override {
    gstest::RestoreProjectFolder();
    ModelTest::TearDown();
  }
  // The test session's project, hardware list, options and decimal
  // character, and the fixture's project windows and scripted prompts.
  graphsetup::GraphSetupContext Context() {
    return {Project(), TheSystem(), windows, GraphOptions(), ViewOptions(), UserDecimalChar(), ui, platform::clock()};
  }
  std::unique_ptr<GraphSetupModel> model_ = std::make_unique<GraphSetupModel>(Context());
  GraphSetupModel& M() { return *model_; }
  void Reset() { model_ = std::make_unique<GraphSetupModel>(Context()); }
  GraphConfigClass& g() { return M().GraphConfig(); }
  void SetTrace(int i, bool enabled, const std::string& dat, const std::string& fra = {}) {
    g().SetTraceIndex(static_cast<int16_t>(i));
    auto t = g().TraceConfig();
    t->SetEnabled(enabled);
    t->SetDataFile(dat);
    t->SetFraFile(fra);
  }
  std::vector<int16_t> Codes(Axis a) {
    std::vector<int16_t> v;
    for (auto& e : M().AxisPage(a).entries) v.push_back(e.code);
    return v;
  }
  std::string SelectedName(Axis a) {
    auto c = M().AxisPage(a).SelectedCode();
    return c ? GetAxisName(platform::ui(), *c) : std::string("<none>");
  }
};

}  // namespace gstest
