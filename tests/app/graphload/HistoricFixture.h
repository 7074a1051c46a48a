#pragma once
// What the program hands a historic plot, taken from the test's session.
#include "graph/TraceConfig.h"
#include "graphload/HistoricPlot.h"
#include "hardware/System.h"
#include "shared/GraphOptions.h"
#include "shared/Resources.h"

namespace testsupport {

inline graphload::HistoricContext SessionHistoricContext() {
  return {.options = GraphOptions(),
          .reading = CurrentGraphReading(),
          .system = []() -> SystemClass& { return TheSystem(); },
          .decimalChar = DecimalChar()};
}

}  // namespace testsupport
