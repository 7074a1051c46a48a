#pragma once
// What the result viewers work with, handed to their registration by the
// program (contexts/ProgramViewersWindows.h) and by the tests: the
// program's window registry (a viewer opens the next window through it),
// the project whose data files they read and file, the filter the next DC
// table opens with, the slot that keeps the one file conversion dialog,
// and the settings each new table, export or hex page is made with (taken
// when it is made: the user may change the options in between).
#include <QPointer>
#include <functional>
#include <string>

#include "datafiles/DataFileCodes.h"
#include "viewers/CsvExport.h"
#include "viewers/ResultsTable.h"
#include "viewers/TablePaging.h"

class ProjectClass;
class frmFileConv;

namespace platform {
class Ui;
}

namespace app {
class ProjectTreeService;
class Session;
class WindowRegistry;
}  // namespace app

// The filter the next DC results table opened through the registry starts
// with (viewers::TakePresetTableFilter), kept for the program's whole run.
struct ViewersState {
  viewers::ResultFilter preset;
};

// The viewers' window slot: the file conversion dialog, kept (hidden)
// between openings. Composed after the states the windows use.
struct ViewerWindowsState {
  QPointer<frmFileConv> fileConv;
};

ViewersState& ComposeViewersState(app::Session& session);
ViewerWindowsState& ComposeViewerWindowsState(app::Session& session);

struct ViewerWindowsContext {
  app::WindowRegistry& windows;
  ProjectClass& project;
  viewers::ResultFilter& preset;
  QPointer<frmFileConv>& fileConv;
  // The user's table settings: time format, temperature unit, decimal
  // character.
  std::function<viewers::TableTextSettings()> tableText;
  // The options a DC data file is read with.
  std::function<datafiles::DataFileOptions()> readerOptions;
  // The format of the CSV exports: the user's file options and decimal
  // character.
  std::function<CsvFormat()> csvFormat;
  std::function<std::string()> dataFolder;
  // Whether the user cancelled from the transfer window.
  std::function<bool()> cancelled;
  std::function<app::ProjectTreeService&()> projectTree;
  std::function<char()> decimalChar;
  std::function<int16_t()> temperatureUnit;
  // The prompt port a table's read errors and an export's status line go
  // through, reached as each table or export is made.
  std::function<platform::Ui&()> ui;
};

// Registers the viewers' forms: the results tables, the file conversion,
// the data file information and the hex viewer.
void RegisterViewerWindows(app::WindowRegistry& registry, const ViewerWindowsContext& cx);
