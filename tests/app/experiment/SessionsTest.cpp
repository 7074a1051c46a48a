// Two program sessions side by side: each keeps its own open project,
// hardware list and options, and neither sees what the other holds.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/ServiceSet.h"
#include "shared/DiskOptions.h"
#include "session/Session.h"
#include "session/SessionOptions.h"
#include "support/SessionComposers.h"
#include "shared/TextHelpers.h"

namespace {

class SessionsTest : public testsupport::ModelTest {
 protected:
  // A default project saved in its own folder, made in a session of its
  // own so that no session of the test holds it before it loads it.
  std::string SavedProject(const std::string& folder) {
    app::Session maker;
    maker.services.InstallFrom(platform::CurrentServices());
    app::CurrentSessionScope current(maker);
    testsupport::ComposeLibraryStates(maker);
    std::filesystem::create_directories(dir / folder);
    const std::string gvp = dir / (folder + "/proj.gvp");
    Project().CreateDefault(GetPathMyData());
    Project().SetLastSaveLocation(gvp);
    EXPECT_TRUE(Project().Save(gvp));
    return gvp;
  }

  // Loads the project and fills the hardware list and an option in the
  // current session.
  static void Fill(const std::string& gvp, const std::string& unitName, const std::string& drive) {
    ASSERT_TRUE(Project().Load(gvp));
    TheSystem().SetUnitCount(1);
    TheSystem().UnitAt(0).SetName(unitName);
    DiskOptions().DriveToMonitor = drive;
  }

  // What the current session holds, as the test compares it.
  struct Held {
    std::string project, unit, drive;
    int16_t units;
  };
  static Held Current() {
    return {TrimString(Project().LastSaveLocation()), TrimString(TheSystem().UnitAt(0).Name()),
            DiskOptions().DriveToMonitor, TheSystem().UnitCount()};
  }
};

TEST_F(SessionsTest, TwoSessionsSideBySideKeepTheirOwnProjectHardwareAndOptions) {
  const std::string gvpA = SavedProject("A"), gvpB = SavedProject("B");
  const Held fresh = Current();  // the test's own session, untouched

  app::Session a, b;
  // Both run with the test's services and hold the same states.
  for (app::Session* s : {&a, &b}) {
    s->services.InstallFrom(platform::CurrentServices());
    testsupport::ComposeLibraryStates(*s);
  }
  {
    app::CurrentSessionScope current(a);
    Fill(gvpA, "Norvane 7350E", "/mnt/a");
  }
  {
    app::CurrentSessionScope current(b);
    const Held before = Current();  // nothing of the first session is seen here
    EXPECT_EQ(before.project, fresh.project);
    EXPECT_EQ(before.unit, fresh.unit);
    EXPECT_EQ(before.units, fresh.units);
    EXPECT_EQ(before.drive, fresh.drive);
    Fill(gvpB, "Norvane 7360", "/mnt/b");
  }

  struct Case {
    app::Session* session;
    std::string project, unit, drive;
  } cases[] = {{&a, gvpA, "Norvane 7350E", "/mnt/a"}, {&b, gvpB, "Norvane 7360", "/mnt/b"}};
  const SystemClass* lists[2] = {};
  for (const Case& c : cases) {
    app::CurrentSessionScope current(*c.session);
    lists[&c - cases] = &TheSystem();
    const Held held = Current();
    EXPECT_EQ(held.project, c.project);
    EXPECT_EQ(Project().ProjectFolder(), std::filesystem::path(c.project).parent_path().string());
    EXPECT_EQ(held.units, 1);
    EXPECT_EQ(held.unit, c.unit);
    EXPECT_EQ(held.drive, c.drive);
  }
  EXPECT_NE(lists[0], lists[1]);
  // The test's own session saw neither.
  const Held after = Current();
  EXPECT_EQ(after.project, fresh.project);
  EXPECT_EQ(after.unit, fresh.unit);
  EXPECT_EQ(after.units, fresh.units);
  EXPECT_EQ(after.drive, fresh.drive);
}

}  // namespace
