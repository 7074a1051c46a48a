/*
 * Builds the result viewers' context from the current session and gives access to the preset table
 * filter. Settings the user can change, such as the CSV format, temperature unit and decimal
 * character, are passed as functions and read at use. The project, window registry and viewer
 * states are taken when the context is built.
 */
#include "contexts/ProgramViewersWindows.h"

#include "datafiles/SessionDataFiles.h"
#include "experiment/SessionProject.h"
#include "platform/CurrentUi.h"
#include "session/CurrentSettings.h"
#include "session/Session.h"
#include "session/SessionDialogState.h"
#include "session/SessionOptions.h"
#include "session/SessionServices.h"
#include "session/SessionWindows.h"
#include "shared/FileOptions.h"
#include "shared/FrameServices.h"
#include "shared/ViewOptions.h"

ViewerWindowsContext ProgramViewersWindowsContext() {
  app::Session& session = app::CurrentSession();
  return {.windows = app::Windows(),
          .project = Project(),
          .preset = session.State<ViewersState>().preset,
          .fileConv = session.State<ViewerWindowsState>().fileConv,
          // Read each time: the user may change the options in between.
          .tableText = []() -> viewers::TableTextSettings {
            // Uses DecimalChar(), as csvFormat below does, whereas the context's decimalChar is
            // UserDecimalChar; keep the two apart when changing either.
            return {FileOptions().CsvTime, ViewOptions().TemperatureUnit, DecimalChar()};
          },
          .readerOptions = datafiles::ProgramDataFileOptions,
          .csvFormat = [] { return CsvFormat::From(FileOptions(), DecimalChar()); },
          .dataFolder = [] { return GetPathMyData(); },
          .cancelled = [] { return TransferCancelled(); },
          .projectTree = []() -> app::ProjectTreeService& { return app::Service<app::ProjectTreeService>(); },
          .decimalChar = UserDecimalChar,
          .temperatureUnit = TemperatureUnitOption,
          .ui = platform::ui};
}

// Refers to the same session field that the context takes as preset, so a filter set here is the
// one held for the next table.
viewers::ResultFilter& viewers::PresetTableFilter() {
  return app::CurrentSession().State<ViewersState>().preset;
}
