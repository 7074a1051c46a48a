#include "viewers/ViewerWindows.h"

#include "shared/FileOptions.h"
#include "shared/Resources.h"
#include "session/Session.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "viewers/ResultsTable.h"
#include "viewers/frmDataInfo.h"
#include "viewers/frmFileConv.h"
#include "viewers/frmTable.h"
#include "session/SessionOptions.h"

namespace viewers {

// The filter the next data table opens with; the program session's.
struct PresetFilter {
  ResultFilter preset;
};

TableTextSettings ProgramTableText() {
  return {FileOptions().CsvTime, ViewOptions().TemperatureUnit, DecimalChar()};
}

ResultFilter& PresetTableFilter() { return app::SessionPart(&app::SessionParts::presetFilter).preset; }

}  // namespace viewers

void RegisterViewerWindows(app::WindowRegistry& registry) {
  (void)registry;
  RegisterInfoWindows(registry);
  RegisterFileConvWindows(registry);
  RegisterTableWindows(registry);
}
