#pragma once
// Shared by the experiment editor's tests: the model fixture (scripted Ui,
// settings in memory, a fresh project in a temporary folder) with a fresh
// hardware list, closing asks about unsaved changes, and the project's
// default experiment and data files in the temporary folder.
#include "../experiment/ModelFixture.h"
#include "hardware/System.h"
#include "shared/Options.h"

namespace exptest {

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
};

}  // namespace exptest
