// A temperature sweep keeps the project it started in: each point's run
// records into that project's folder, however long after the start it
// comes. Another project the user tries to open between two points or as
// a point's run starts is refused, saying why; the other project keeps
// every byte, and once the sweep has ended the project is the user's to
// change again.
#include <filesystem>

#include <gtest/gtest.h>

#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "shared/ProjectPaths.h"
#include "support/OtherProject.h"
#include "SweepFixture.h"

namespace chambertest {
namespace {

class SweepProject : public SweepFixture {};

TEST_F(SweepProject, EveryPointRecordsIntoTheProjectTheSweepStartedIn) {
  ProjectClass& project = Project();
  testsupport::OtherProject other(project, dir / "B");
  std::filesystem::create_directories(dir / "B/data");
  other.Write("data/cell_37C5.dat", "the other project's own recorded run");
  std::filesystem::create_directories(dir / "A/data");
  project.CreateDefault(dir / "A");
  project.SetLastSaveLocation(dir / "A/A.gvp");
  ASSERT_TRUE(project.Save(dir / "A/A.gvp"));
  const auto otherBefore = other.Contents();

  SweepSpec spec;
  spec.controllers = {{0, "Chamber A", "UID-A", 0, -1, 1}};
  spec.temps = {298.15F, 310.65F};
  spec.dataFile = dir / "A/data/cell.dat";
  spec.fileName = "A/sweep.exp";
  Make(spec);
  // Where each point's run reads its data file name, as it starts.
  std::vector<std::string> places;
  auto openOther = [&] {
    ui.ExpectMsg("The project cannot be changed while a temperature sweep is running.");
    EXPECT_FALSE(project.Load(other.File()));
  };
  runs.duringStart = [&] {
    places.push_back(CreateAbsolutePath(runs.dataFiles.back()));
    openOther();
  };
  Start();
  clock.Advance(5000);
  ASSERT_EQ(runs.started.size(), 1u);

  // Between the points.
  runs.End(0);
  openOther();
  clock.Advance(5000);
  clock.Advance(5000);
  ASSERT_EQ(runs.started.size(), 2u);
  ui.VerifyAllShown();
  EXPECT_EQ(places, (std::vector<std::string>{dir / "A/data/cell_25C.dat", dir / "A/data/cell_37C5.dat"}));
  EXPECT_EQ(TrimString(project.LastSaveLocation()), dir / "A/A.gvp");
  EXPECT_EQ(other.ChangedSince(otherBefore), std::vector<std::string>{});

  runs.End(0);
  clock.Advance(5000);
  ASSERT_TRUE(sweep->Finished());
  EXPECT_TRUE(project.Load(other.File()));
}

}  // namespace
}  // namespace chambertest
