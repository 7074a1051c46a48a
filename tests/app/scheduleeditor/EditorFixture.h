#pragma once
// Shared set-up of the schedule editor's model tests: a scripted Ui, a
// fresh project whose last schedule file lies in a temporary folder, the
// booster table, the options the editor reads, and step dialogs answered
// by the test.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/ServiceSet.h"
#include "platform/Settings.h"
#include "scheduleeditor/LoopForm.h"
#include "scheduleeditor/RestStepForm.h"
#include "scheduleeditor/ScheduleEditor.h"
#include "shared/TextHelpers.h"
#include "session/SessionBoosters.h"
#include "shared/PromptOptions.h"
#include "session/CurrentSettings.h"
#include "shared/ViewOptions.h"
#include "stepeditors/ImpedStepForm.h"
#include "stepeditors/NormalStepForm.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionOptions.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "platform/Clock.h"

namespace testsupport {

// Every dialog the editor opens is answered by the test's handler; the
// kinds shown are recorded in order.
// The test session's decimal character and temperature unit.
inline stepforms::UserUnits SessionUnits() { return {UserDecimalChar(), TemperatureUnitOption()}; }

// The test session's project, prompt options, booster list, units and
// communication mode, as the program hands them to an editor it opens, with
// the prompts going to `ui`.
inline sched::ScheduleEditorContext SessionEditorContext(platform::Ui& ui = platform::ui()) {
  return {.ui = ui,
          .clock = []() -> platform::Clock& { return platform::clock(); },
          .project = Project(),
          .prompts = PromptOptions(),
          .boosters = PowerBoosterTable(),
          .units = SessionUnits,
          .gpib = [] { return TheSystem().CommsMode() == 1; },
          .dataFolder = [] { return GetPathMyData(); }};
}

class FakeStepDialogs : public sched::StepDialogs {
 public:
  std::deque<int> types;  // answers of the step type chooser
  bool shift = false;
  std::vector<std::string> shown;
  std::function<void(NormalStepForm&)> normal = [](NormalStepForm& f) { EXPECT_TRUE(f.Ok()); };
  std::function<void(RestStepForm&)> rest = [](RestStepForm& f) { EXPECT_TRUE(f.Ok()); };
  std::function<void(ImpedStepForm&)> impedance = [](ImpedStepForm& f) { EXPECT_TRUE(f.Ok()); };
  std::function<void(LoopForm&)> loop = [](LoopForm& f) {
    std::string message;
    EXPECT_TRUE(f.Ok(message));
  };

  int ChooseStepType() override {
    shown.push_back("type");
    if (types.empty()) return 0;
    int t = types.front();
    types.pop_front();
    return t;
  }
  bool ShiftDown() override { return shift; }
  void ShowNormal(NormalStepForm& f) override {
    shown.push_back("normal");
    normal(f);
  }
  void ShowRest(RestStepForm& f) override {
    shown.push_back("rest");
    rest(f);
  }
  void ShowImpedance(ImpedStepForm& f) override {
    shown.push_back("impedance");
    impedance(f);
  }
  void ShowLoop(LoopForm& f) override {
    shown.push_back("loop");
    loop(f);
  }
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    outerUi_ = &platform::ui();
    platform::CurrentServices().ui = &ui;
    platform::CurrentServices().settings = &settings;
    LoadBoosterList();
    PromptOptions().WarnUnsavedFile = true;
    PromptOptions().ConfirmStepRemoval = false;
    ViewOptions().TemperatureUnit = 0;
    Project() = ProjectClass();
    Project().SetScheduleDefaultFileName(dir / "untitled.tsc");
    editor.SetDefaults();
  }
  void TearDown() override { platform::CurrentServices().ui = outerUi_; }

  // A step of the given kind with a name, put straight into the schedule.
  void Put(int16_t type, int16_t subType, const std::string& name) {
    ScheduleClass& s = editor.EditedSchedule;
    StepClass& step = s.StepAt(s.StepCount);
    step.StepType = type;
    step.SubType = subType;
    step.Name(name);
    step.NormalRate = 2;
    step.Duration = 60;
    step.NormalMode = true;
    step.Period = 10;
    step.Dwell = 5;
    step.BandWidth = 1;
    step.FreqStart = 1000;
    step.FreqEnd = 1;
    step.NumFreqPoints = 10;
    step.LogSweep = true;
    step.AcLevel = 0.01f;
    step.IntegrationPeriod = 1;
    step.IntegrationSeconds = true;
    step.BaseFreq = 1000;
    step.NumDecades = 3;
    step.Repetitions = type == StepTypeLoop ? (subType == LoopStart ? 2 : -1) : 0;
    ++s.StepCount;
  }
  void PutNamed(std::initializer_list<const char*> names) {
    for (const char* n : names) Put(StepTypeNormal, SignalConstant, n);
    editor.RefreshList();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < editor.EditedSchedule.StepCount; ++i)
      out.push_back(TrimString(editor.EditedSchedule.StepAt(i).Name()));
    return out;
  }

  TempDir dir;
  ScriptedUi ui;
  platform::Ui* outerUi_ = nullptr;  // the Ui the test runs with, put back after
  platform::MemorySettings settings;
  FakeStepDialogs dialogs;
  // The editor lists the booster table when it is made, as the program
  // loads the table at start-up before any editor opens.
  bool boostersLoaded_ = (LoadBoosterList(), true);
  sched::ScheduleEditor editor{dialogs, SessionEditorContext(ui)};
};

}  // namespace testsupport
