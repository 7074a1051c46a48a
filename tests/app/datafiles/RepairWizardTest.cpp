// The repair wizard's decisions, without its window: which project files it
// offers, what kind a chosen file is, and the maps it takes from the
// hardware list.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datafiles/SessionDataFiles.h"
#include "datafiles/RepairWizard.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/AuxTCh.h"
#include "hardware/AuxVCh.h"
#include "hardware/PowerBoo.h"
#include "hardware/System.h"
#include "hardware/Unit.h"
#include "shared/FileIds.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// A file whose 32-byte id field holds `id`.
std::string FileWithId(TempDir& d, const std::string& name, const std::string& id) {
  std::string head = id;
  head.resize(32, ' ');
  return d.Write(name, head + "rest of the file");
}

class OpenProject {
 public:
  OpenProject() { Project() = ProjectClass(); }
  ~OpenProject() { Project() = ProjectClass(); }
  OpenProject(const OpenProject&) = delete;
  OpenProject& operator=(const OpenProject&) = delete;
};

}  // namespace

TEST(RepairWizard, OffersTheProjectsDcAndImpedanceFilesSorted) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  OpenProject open;
  ProjectClass& p = Project();
  p.SetLastSaveLocation(d / "p.gvp");
  std::string parent = FileWithId(d, "run.exp", kIdExperiment);
  // Added as the data list's members, whatever their files now hold.
  std::vector<std::pair<std::string, std::string>> members = {
      {FileWithId(d, "z cell.dat", kIdData), ""},
      {FileWithId(d, "b.fra", kIdFra), ""},
      {FileWithId(d, "a.dat", kIdData), parent},         // listed with its experiment
      {FileWithId(d, "schedule.tsc", kIdSchedule), ""},  // not a data file any more
      {d / "gone.dat", ""},                              // no longer there
      {FileWithId(d, "sub/c.dat", kIdData), ""},
  };
  for (auto& [path, exp] : members) {
    std::string f = path;
    p.AddFile(f, exp, false, false, kIdData);
  }
  ASSERT_EQ(p.DataCount(), 6);
  p.SetDataIndex(4);
  p.SetData("   ");  // a blank entry is passed over

  const std::vector<std::string> offered = datafiles::RepairCandidateEntries(p, &datafiles::dataFileHooks());
  // Members are kept relative to the project folder, sorted as text.
  EXPECT_EQ(offered, (std::vector<std::string>{"\\a.dat", "\\b.fra", "\\sub\\c.dat", "\\z cell.dat"}));
  EXPECT_EQ(datafiles::ProjectRepairCandidates(), offered);
}

TEST(RepairWizard, KindOfAChosenFile) {
  TempDir d;
  struct Case {
    std::string path;
    datafiles::RepairFileKind kind;
  };
  const std::vector<Case> cases = {
      {FileWithId(d, "c.dat", kIdData), datafiles::RepairFileKind::Dc},
      {FileWithId(d, "c.fra", kIdFra), datafiles::RepairFileKind::Impedance},
      {FileWithId(d, "c.tsc", kIdSchedule), datafiles::RepairFileKind::NotValid},
      {d.Write("short.dat", "Galv"), datafiles::RepairFileKind::NotValid},
      {d.Write("empty.dat", ""), datafiles::RepairFileKind::NotValid},
      {d / "missing.dat", datafiles::RepairFileKind::NotValid},
      {d.Path(), datafiles::RepairFileKind::NotValid},
  };
  for (const auto& c : cases) EXPECT_EQ(datafiles::RepairFileKindOf(c.path), c.kind) << c.path;
}

TEST(RepairWizard, MapsFromTheHardwareList) {
  SystemClass system;
  system.UnitAt(2).AuxTChannelAt(5).SetThermocouple(3);
  system.UnitAt(11).AuxVChannelAt(15).SetUsedWithMainChannel(8);
  system.UnitAt(0).AuxVChannelAt(0).SetUsedWithMainChannel(1);

  auto booster = [&](int slot, const std::string& name, int16_t model, int16_t unit, int16_t channel) {
    PowerBoosterClass& b = system.PowerBoosterAt(slot);
    b.SetName(name);
    b.SetModel(model);
    b.SetAssignedToUnit(unit);
    b.SetAssignedToMainChannel(channel);
  };
  booster(0, "PB one", 1, 3, 0);
  booster(1, "   ", 4, 3, 1);           // no name: no booster
  booster(2, "PB two", 6, 3, 0);        // a second on the same channel: the first holds
  booster(3, "PB store", 2, 1000, 0);   // in the equipment store
  booster(95, "PB last", 8, 11, 7);     // the last slot reaches the last channel

  datafiles::RepairChoices c;
  for (auto& row : c.BoosterCodes) row.fill(9.0f);  // left from an earlier choice
  datafiles::AuxMapsFromHardware(system, c);
  datafiles::BoostersFromHardware(system, c);

  EXPECT_TRUE(c.AuxUsed);
  EXPECT_EQ(c.AuxTMap[2][5], 3);
  EXPECT_EQ(c.AuxVMap[11][15], 8);
  EXPECT_EQ(c.AuxVMap[0][0], 1);
  EXPECT_EQ(c.AuxTMap[0][0], system.UnitAt(0).AuxTChannelAt(0).Thermocouple());

  EXPECT_TRUE(c.BoostersUsed);
  for (int u = 0; u < 12; ++u)
    for (int ch = 0; ch < 8; ++ch) {
      float expected = 1.0f;
      if (u == 3 && ch == 0) expected = 3.0f;
      if (u == 11 && ch == 7) expected = 10.0f;
      EXPECT_EQ(c.BoosterCodes[u][ch], expected) << "unit " << u << " channel " << ch;
    }
}
