// The listener search over the simulated GPIB bus: listeners in board and
// address order, boards that cannot be used, Cancel, no driver, and the
// refusal while an experiment runs.
#include <gtest/gtest.h>

#include "contexts/ProgramLinkContext.h"
#include "link/GpibFunctions.h"
#include "link/ListenerSearch.h"
#include "platform/ServiceSet.h"
#include "platform/CurrentUi.h"
#include "platform/Gpib.h"
#include "session/SessionRuns.h"
#include "session/Session.h"
#include "sim/SimulatedGpibBus.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScriptedUi.h"
#include "LinkTestSupport.h"

using namespace linktest;
using Lines = std::vector<std::string>;
using gsim::GpibBoardCall;
using gsim::SimulatedGpibBus;

namespace {
struct Search : testing::Test {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  std::shared_ptr<SimulatedGpibBus> bus = std::make_shared<SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus scopedBus{bus};
  Trace trace;
  ListenerSearch search{ProgramGpibPorts()};
};
}  // namespace

TEST_F(Search, ListsEveryListenerInBoardAndAddressOrder) {
  bus->AddTextDevice(0, 5, "unit");
  bus->AddTextDevice(1, 12, "fra");
  bus->AddTextDevice(0, 30, "never probed");
  bus->AddTextDevice(2, 0, "never probed");
  bus->SetBoardPresent(3, false);
  const int64_t start = clock.NowMs();
  int yields = 0;
  search.yield = [&] { ++yields; };
  search.Scan();
  EXPECT_EQ(search.Lines(), (Lines{"Listener found on address 5, card 0", "Listener found on address 12, card 1", ""}));
  EXPECT_EQ(yields, 3 * 29);  // three boards of four usable, 29 addresses each
  EXPECT_EQ(ui.beeps, 2);
  EXPECT_STREQ(search.ButtonCaption(), "Close");
  EXPECT_FALSE(search.Scanning());
  EXPECT_EQ(clock.NowMs() - start, 3 * 1500);  // each board's wait, on the clock
  EXPECT_TRUE(trace.Has("Listener Found at Address 12"));
  EXPECT_TRUE(trace.Has("No Listener at Address 29"));
  EXPECT_FALSE(trace.Has("No Listener at Address 30"));
  EXPECT_FALSE(trace.Has("No Listener at Address 0"));
  EXPECT_TRUE(search.CancelClick());  // the scan has ended: Close closes
}

TEST_F(Search, CancelStopsAfterTheAddressShownAndNothingFoundSaysSo) {
  bus->AddTextDevice(0, 7, "unit");
  bus->AddTextDevice(1, 3, "later");
  std::vector<std::string> shown;
  search.yield = [&] {
    shown.push_back(search.Lines().back());
    if (search.Lines().back() == "Scanning card 0, address 7...") {
      EXPECT_FALSE(search.CancelClick());
    }
  };
  search.Scan();
  // Address 7 is still probed; nothing later is.
  EXPECT_EQ(shown.back(), "Scanning card 0, address 7...");
  EXPECT_EQ(search.Lines(), (Lines{"Listener found on address 7, card 0", ""}));

  // Cancelled before anything was found.
  ListenerSearch second{ProgramGpibPorts()};
  second.yield = [&] { second.CancelClick(); };
  second.Scan();
  EXPECT_EQ(second.Lines(), (Lines{"<No hardware found>"}));
}

TEST_F(Search, BoardsThatCannotBeUsed) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* message;  // shown for each failing board, or none
    int messages;
  };
  const Case cases[] = {
      {"no boards", [&] { for (int b = 0; b < 4; ++b) bus->SetBoardPresent(b, false); }, nullptr, 0},
      {"interface clear fails",
       [&] { for (int b = 0; b < 4; ++b) bus->InjectBoardFault(b, GpibBoardCall::InterfaceClear, platform::gpib::ECIC); },
       "Error initialising GPIB board (GpibInitialiseBoard) ibsta = ", 4},
      {"remote enable fails",
       [&] { for (int b = 0; b < 4; ++b) bus->InjectBoardFault(b, GpibBoardCall::RemoteEnable, platform::gpib::ESAC); },
       "Error setting board 'Remote Enable' with 'ibsre' (GpibInitialiseBoard)\r\nIbSta = ", 4},
      {"primary address fails",
       [&] { for (int b = 0; b < 4; ++b) bus->InjectBoardFault(b, GpibBoardCall::PrimaryAddress, platform::gpib::EARG); },
       "Error initialising GPIB board (GpibInitialiseBoard) : Ibsta = ", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus = std::make_shared<SimulatedGpibBus>();
    platform::gpib::ScopedGpibBus use(bus);
    bus->AddTextDevice(0, 4, "unit");
    c.arrange();
    for (int i = 0; i < c.messages; ++i) ui.ExpectMsg(c.message);
    ListenerSearch s{ProgramGpibPorts()};
    s.Scan();
    ui.VerifyAllShown();
    EXPECT_EQ(s.Lines(), (Lines{"<No hardware found>"}));
  }
}

TEST_F(Search, NoDriverAndRunningExperiments) {
  {
    platform::gpib::ScopedGpibBus systemOnly(platform::gpib::SystemBus());
    if (!platform::gpib::DriverPresent()) {
      for (int i = 0; i < 4; ++i) ui.ExpectMsg("Could not find Gpib DLL (GpibInitialiseBoard)");
      ListenerSearch s{ProgramGpibPorts()};
      s.Scan();
      ui.VerifyAllShown();
      EXPECT_EQ(s.Lines(), (Lines{"<No hardware found>"}));
    }
  }
  LinkWorld world;
  Log log;
  EXPECT_TRUE(ListenerSearch::MayRun(platform::ui(), Runs()));
  StartRun(0, log);
  ui.ExpectMsg("The search for GPIB listeners cannot run while an experiment is running.");
  EXPECT_FALSE(ListenerSearch::MayRun(platform::ui(), Runs()));
}

TEST_F(Search, WithoutADriverTheTraceNamesTheLibraryLookedFor) {
  platform::gpib::ScopedGpibBus systemOnly(platform::gpib::SystemBus());
  if (platform::gpib::DriverPresent()) GTEST_SKIP() << "this system has a GPIB driver library";
  ui.ExpectMsg("Could not find Gpib DLL (GpibInitialiseBoard)");
  EXPECT_EQ(GpibFunctions::GpibInitialiseBoard(ProgramGpibPorts(), 0), 0);
  ui.VerifyAllShown();
  const std::string named = "GPIB driver library libgpib.so.0 could not be loaded: ";
  int lines = 0;
  for (const auto& l : trace.lines) lines += l.rfind(named, 0) == 0 && l.size() > named.size();
  EXPECT_EQ(lines, 1) << (trace.lines.empty() ? "no trace" : trace.lines.back());
}

// Two program sessions, each on a bus of its own and nothing installed in
// the process: each scan finds the listeners of its own session's bus.
TEST_F(Search, EachSessionScansTheBusItHolds) {
  platform::gpib::ScopedGpibBus nothingInTheProcess(nullptr);
  struct Side {
    int board;
    int address;
    Lines found;
    std::shared_ptr<SimulatedGpibBus> bus = std::make_shared<SimulatedGpibBus>();
    app::Session session;
  };
  Side sides[2];
  sides[0].board = 0;
  sides[0].address = 5;
  sides[0].found = {"Listener found on address 5, card 0", ""};
  sides[1].board = 2;
  sides[1].address = 9;
  sides[1].found = {"Listener found on address 9, card 2", ""};
  for (Side& side : sides) {
    side.bus->AddTextDevice(side.board, side.address, "unit");
    side.session.services.InstallFrom(platform::CurrentServices());
    side.session.services.gpibBus = side.bus;
  }
  for (Side& side : sides) {
    app::CurrentSessionScope current(side.session);
    ListenerSearch s{ProgramGpibPorts()};
    s.Scan();
    EXPECT_EQ(s.Lines(), side.found);
    EXPECT_TRUE(side.bus->RemoteEnabled(side.board));
  }
}
