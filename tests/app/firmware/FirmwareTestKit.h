#pragma once
// Shared pieces of the firmware upgrade tests: a good S-record file, a set
// of seven good firmware files, a Ui whose event loop can run a user's
// click in the middle of a run, and the fakes a run goes through.
#include <functional>
#include <string>

#include "firmware/ProgFunctions.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScriptedSerial.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace firmwaretest {

// One data record and an end record.
inline constexpr const char* kGoodSRecords = "S1040010AA41\r\nS9030000FC\r\n";

// marsh.s19 and the .mpm/.mdm pairs of main, tmp and op in `dir`, named by
// the returned settings (port `comPort`).
inline firmware::Configuration WriteFirmwareSet(const testsupport::TempDir& dir, int16_t comPort) {
  firmware::Configuration cfg;
  cfg.ComPort = comPort;
  cfg.MarshallingCode = dir.Write("marsh.s19", kGoodSRecords);
  for (const char* base : {"main", "tmp", "op"}) {
    dir.Write(std::string(base) + ".mpm", kGoodSRecords);
    dir.Write(std::string(base) + ".mdm", kGoodSRecords);
  }
  cfg.ChannelCode = dir / "main";
  cfg.TmpChannelCode = dir / "tmp";
  cfg.OpChannelCode = dir / "op";
  return cfg;
}

class ClickingUi : public testsupport::ScriptedUi {
 public:
  void DoEvents() override {
    ScriptedUi::DoEvents();
    if (click) click();
  }
  std::function<void()> click;
};

// A fake clock with its timers and the clicking Ui, in use while the test
// lasts, and a scripted port for the run to talk to.
struct ScriptedBench {
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  ClickingUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::ScriptedSerial port;
};

}  // namespace firmwaretest
