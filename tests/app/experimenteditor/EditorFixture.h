#pragma once
// Shared by the experiment editor's tests: the model fixture (scripted Ui,
// settings in memory, a fresh project in a temporary folder) with a fresh
// hardware list, closing asks about unsaved changes, and the project's
// default experiment and data files in the temporary folder; the editor's
// own tests add naming a unit and switching a safety limit on.
#include <string>

#include "../experiment/ModelFixture.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "experimenteditor/ExpEditor.h"
#include "experimenteditor/ExpSafety.h"
#include "session/CurrentSettings.h"
#include "shared/ViewOptions.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "shared/Options.h"
#include "session/SessionOptions.h"
#include "shared/PromptOptions.h"
#include "platform/Clock.h"

namespace exptest {

// The test session's decimal character and temperature unit at the moment
// of the call, as the program's windows hand them to the editor's forms.
inline expedit::UserUnits Units() { return {UserDecimalChar(), ViewOptions().TemperatureUnit}; }

class EditorFixture : public testsupport::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ResetTheSystem();
    Options().WarnUnsavedFile = true;
    Project().SetDataDefaultFileName(dir / "Exp0.dat");
    Project().SetExperimentDefaultFileName(dir / "Exp0.exp");
  }
  void TearDown() override {
    ResetTheSystem();
    Options() = OptionsType{};
    ModelTest::TearDown();
  }
  // The test session's hardware list, project and prompt options, and the
  // fixture's project windows and scripted prompts, as the program hands
  // them to an editor.
  expedit::ExpEditorContext Context() {
    return {.ui = ui,
            .clock = []() -> platform::Clock& { return platform::clock(); },
            .system = TheSystem(), .project = Project(), .windows = windows, .prompts = PromptOptions(),
            .dataFolder = [] { return GetPathMyData(); }};
  }
};

class ExpEditorTest : public exptest::EditorFixture {
 protected:
  static void NameUnit(ExperimentClass& e, int slot, const std::string& name) {
    e.UnitAt(slot).SetName(name);
    e.UnitAt(slot).SetUniqueId("U" + std::to_string(slot));
  }
  // Safety limit switched on so validation asks nothing.
  static void Guard(ExperimentClass& e) { e.SetSafetyVoltageUpperEnabled(-1); }
};

}  // namespace exptest
