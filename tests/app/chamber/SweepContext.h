/*
 * Gathers the session's system, project, option groups and decimal character into the context that
 * the fixture and the end-to-end test pass to TemperatureSweep::Create.
 */
#pragma once
// What the program hands a temperature sweep, taken from the test's session.
#include "chamber/TemperatureSweep.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "shared/Options.h"
#include "shared/Resources.h"
#include "session/SessionOptions.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"
#include "shared/InstrumentOptions.h"
#include "platform/Clock.h"

namespace testsupport {

inline chamber::SweepContext SessionSweepContext() {
  // The ui and clock are passed as functions, so platform::ui() and platform::clock() are looked
  // up at each call, not when the context is built.
  return {.system = TheSystem(),
          .project = Project(),
          .view = ViewOptions(),
          .graph = GraphOptions(),
          .instrument = InstrumentOptions(),
          .decimalChar = DecimalChar(),
          .ui = []() -> platform::Ui& { return platform::ui(); },
          .clock = []() -> platform::Clock& { return platform::clock(); }};
}

}  // namespace testsupport
