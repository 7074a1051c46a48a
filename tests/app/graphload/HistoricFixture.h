#pragma once
// What the program hands a historic plot, taken from the test's session.
#include "graph/SessionGraph.h"
#include "graphload/HistoricPlot.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/CurrentUi.h"
#include "shared/GraphOptions.h"
#include "shared/Resources.h"
#include "session/CurrentSettings.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"

namespace testsupport {

inline graphload::HistoricContext SessionHistoricContext() {
  return {.options = GraphOptions(),
          .view = ViewOptions(),
          .reading = CurrentGraphReading(),
          .system = []() -> SystemClass& { return TheSystem(); },
          .decimalChar = DecimalChar(),
          .ui = platform::ui};
}

}  // namespace testsupport
