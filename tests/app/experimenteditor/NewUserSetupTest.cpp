// A new user's first experiment, from an empty settings and data folder:
// the unit pointed at a simulated unit in the hardware editor, a two-step
// schedule written in the schedule editor, a new experiment whose channel 1
// runs that schedule into a chosen data file with a safety limit on, saved.
// Every file then loads back as it was saved and the project lists them.
#include <algorithm>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "../scheduleeditor/EditorFixture.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "experimenteditor/frmChannelSetup.h"
#include "experimenteditor/frmExp.h"
#include "experimenteditor/frmSafety.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "hardwareeditor/HardwareCommands.h"
#include "contexts/ProgramHardwareeditorWindows.h"
#include "hardwareeditor/NewHardware.h"
#include "session/SessionBoosters.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "schedule/Schedule.h"
#include "shared/ViewOptions.h"
#include "sim/SimulatedUnit.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "session/SessionOptions.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "session/SessionWindows.h"
#include "shared/WindowRegistry.h"
#include "support/WindowContexts.h"
#include "platform/CurrentUi.h"

namespace {

class NewUserSetupTest : public exptest::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    std::filesystem::create_directories(dir / "data");
    env.Set("XDG_CONFIG_HOME", dir / "config").Set("XDG_DATA_HOME", dir / "share");
    // The untitled project of a first start, its default files in the data folder.
    Project().CreateDefault(GetPathMyData());
    testsupport::QtTestApp();
    platform::UseIconTheme();
    ViewOptions().TemperatureUnit = 0;
  }
  void TearDown() override {
    platform::ModalRunner() = nullptr;
    EditorFixture::TearDown();
  }
  testsupport::ScopedEnv env;
};

bool Lists(const std::vector<std::string>& entries, const std::string& path) {
  return std::find(entries.begin(), entries.end(), CreateRelativePath(path)) != entries.end();
}

std::vector<std::string> ProjectList(ProjectList kind) {
  ProjectClass& p = Project();
  std::vector<std::string> all;
  for (int16_t i = 0; i < p.Count(kind); ++i) {
    p.SetIndex(kind, i);
    all.push_back(TrimString(p.Entry(kind)));
  }
  return all;
}

TEST_F(NewUserSetupTest, UnitScheduleAndExperimentAreSavedAndLoadBackAsSaved) {
  gsim::SimulatedUnit sim;
  ASSERT_TRUE(sim.Start());

  // Hardware editor: the default unit of a first start points at the simulated unit.
  SystemClass& system = TheSystem();
  ASSERT_FALSE(system.Load());
  {
    hwedit::HardwareSession session(platform::ui(), system);
    hwedit::NewHardwareForm f;
    f.mode = system.CommsMode();
    UnitClass tempUnit;
    ASSERT_TRUE(hwedit::LoadItemForEdit(platform::ui(), f, system, hwedit::ItemOfKey("btu00"), tempUnit, PowerBoosterTable()));
    f.octets = {"127", "0", "0", "1"};
    f.port = std::to_string(sim.Port());
    ASSERT_EQ(hwedit::StoreItem(f, system, tempUnit, hwedit::ProgramEngine(), hwedit::ProgramEditorContext()),
              hwedit::StoreOutcome::Stored);
    ASSERT_TRUE(session.Close());
  }
  const std::string unitId = TrimString(system.UnitAt(0).UniqueId());

  // Schedule editor: two rest steps, saved into the project.
  const std::string tsc = dir / "data/first.tsc";
  {
    testsupport::FakeStepDialogs dialogs;
    sched::ScheduleEditor editor(dialogs, testsupport::SessionEditorContext());
    editor.SetDefaults();
    editor.SetComment("first cycle");
    dialogs.types = {StepTypeRest, StepTypeRest};
    editor.Add();
    editor.Add();
    ASSERT_EQ(editor.EditedSchedule.StepCount, 2);
    ui.ExpectSave(tsc);
    editor.SaveAs();
    ui.VerifyAllShown();
    ASSERT_FALSE(editor.Unsaved);
  }

  // Experiment editor: channel 1 runs the schedule, a data file, an upper voltage limit.
  const std::string exp = dir / "data/first.exp";
  const std::string dat = dir / "data/first.dat";
  {
    frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
    w.show();
    EXPECT_FALSE(w.Editor().UnsavedChanges);
    w.txtComment->setText("first run");
    ASSERT_TRUE(w.SelectKey("btu00mch00"));
    platform::ModalRunner() = [&](QDialog& d) {
      auto& dlg = dynamic_cast<frmChannelSetup&>(d);
      dlg.optSingle->setChecked(true);
      EXPECT_EQ(dlg.cboSched->currentText().toStdString(), CreateRelativePath(tsc));
      dlg.chkRepeat->setChecked(true);
      dlg.txtRepetitions->setText("4");
      dlg.txtWeight->setText("0.05");
      dlg.txtVolume->setText("0.002");
      dlg.txtCapacity->setText("2.5");
      dlg.cboWeGrounded->setCurrentIndex(1);
      dlg.btnOK_Click();
      return int(QDialog::Accepted);
    };
    w.btnEdit_Click();
    ASSERT_TRUE(w.Editor().SetChosenDataFile(dat));
    platform::ModalRunner() = [&](QDialog& d) {
      auto& dlg = dynamic_cast<frmSafety&>(d);
      dlg.chk[0]->setChecked(true);
      dlg.txt[0]->setText("4.2");
      dlg.btnOK_Click();
      return int(QDialog::Accepted);
    };
    w.btnSafety_Click();
    platform::ModalRunner() = nullptr;
    ui.ExpectSave(exp);
    w.btnSaveAs_Click();
    ui.VerifyAllShown();
    EXPECT_FALSE(w.Editor().UnsavedChanges);
    EXPECT_TRUE(w.close());
  }

  // Every file exists and the project lists the schedule and the experiment.
  ASSERT_TRUE(std::filesystem::exists(SystemClass::HardwareFilePath(GetPathMyData())));
  ASSERT_TRUE(std::filesystem::exists(tsc));
  ASSERT_TRUE(std::filesystem::exists(exp));
  EXPECT_TRUE(Lists(ProjectList(ProjectList::Schedule), tsc));
  EXPECT_TRUE(Lists(ProjectList(ProjectList::Experiment), exp));

  // hardware.cfg loads back with the unit's address.
  ResetTheSystem();
  ASSERT_TRUE(TheSystem().Load());
  EXPECT_EQ(TheSystem().UnitCount(), 1);
  EXPECT_EQ(TrimString(TheSystem().UnitAt(0).UniqueId()), unitId);
  EXPECT_EQ(TheSystem().UnitAt(0).IpAddress(), gsim::SimulatedUnit::LoopbackAddress());
  EXPECT_EQ(static_cast<uint16_t>(TheSystem().UnitAt(0).PortNumber()), sim.Port());

  // The schedule loads back with its two steps and comment.
  ScheduleClass schedule;
  ASSERT_TRUE(schedule.Load(platform::ui(), tsc));
  EXPECT_EQ(schedule.StepCount, 2);
  EXPECT_EQ(schedule.StepAt(0).StepType, StepTypeRest);
  EXPECT_EQ(schedule.StepAt(1).StepType, StepTypeRest);
  EXPECT_EQ(TrimString(schedule.Comment()), "first cycle");

  // The experiment loads back with every field as saved.
  ExperimentClass back;
  ASSERT_TRUE(back.Load(platform::ui(), exp));
  EXPECT_EQ(TrimString(back.Comment()), "first run");
  EXPECT_EQ(CreateAbsolutePath(TrimString(back.DataFile())), dat);
  EXPECT_EQ(back.SafetyVoltageUpperEnabled(), -1);
  EXPECT_FLOAT_EQ(back.SafetyVoltageUpperLimit(), 4.2f);
  EXPECT_EQ(back.SafetyVoltageLowerEnabled(), 0);
  ASSERT_EQ(back.UnitCount(), 1);
  EXPECT_EQ(TrimString(back.UnitAt(0).UniqueId()), unitId);
  const MainChannelClass& ch = back.UnitAt(0).MainChannelAt(0);
  EXPECT_TRUE(ch.Configured());
  EXPECT_EQ(CreateAbsolutePath(TrimString(ch.ScheduleFilename())), tsc);
  EXPECT_TRUE(ch.Repeat());
  EXPECT_EQ(ch.Repetitions(), 4);
  EXPECT_FLOAT_EQ(ch.Weight(), 0.05f);
  EXPECT_FLOAT_EQ(ch.Volume(), 0.002f);
  EXPECT_FLOAT_EQ(ch.Capacity(), 2.5f);
  EXPECT_FALSE(ch.WeGrounded());
  for (int c = 1; c < 8; ++c) EXPECT_FALSE(back.UnitAt(0).MainChannelAt(c).Configured()) << c;
}

}  // namespace
