#pragma once
// Settings kept in memory, a fake clock and a scripted Ui, each in use for
// the life of a test: derive a fixture from it and reach them as `store`,
// `clock` and `ui`.
#include "support/FakeClock.h"
#include "support/ScopedSettings.h"
#include "support/ScriptedUi.h"

namespace testsupport {

struct SettingsClockUi {
  RecordingSettings store;
  ScopedSettings scopedSettings{&store};
  FakeClock clock;
  ScopedClock scopedClock{&clock};
  ScriptedUi ui;
  ScopedUi scopedUi{&ui};
};

}  // namespace testsupport
