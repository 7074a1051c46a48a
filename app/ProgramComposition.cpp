#include "program/ProgramComposition.h"

#include "calscripts/ScriptRunComposition.h"
#include "caltables/CaltablesState.h"
#include "chamber/ChamberStates.h"
#include "contexts/ProgramCalscriptsWindows.h"
#include "contexts/ProgramCaltablesWindows.h"
#include "contexts/ProgramGraphloadWindows.h"
#include "contexts/ProgramLinkContext.h"
#include "contexts/ProgramRunContext.h"
#include "datafiles/DataFilesState.h"
#include "dialogs/DialogWindowsContext.h"
#include "experiment/ExperimentState.h"
#include "firmware/FirmwareWindowsContext.h"
#include "fra/FraRunProgram.h"
#include "graph/GraphStates.h"
#include "graphsetup/GraphSetupState.h"
#include "hardware/HardwareState.h"
#include "hardwareeditor/HardwareEditorState.h"
#include "mainwindow/MainWindowState.h"
#include "projectwindow/ProjectWindowsContext.h"
#include "projectwindow/WindowTree.h"
#include "run/RunWindowsContext.h"
#include "session/Session.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/MainFrame.h"
#include "viewers/ViewerWindowsContext.h"

void ComposeProgramStates(app::Session& session) {
  // The session's own state (its tables, command host and window registry)
  // is made with it.
  ComposeHardwareState(session);
  ComposeExperimentState(session);
  ComposeCaltablesState(session);
  // What the runs use, each before what uses it: the analysers' files and
  // frequency lists, the data-file hooks, the link, the engine calls, the
  // chamber binding and the run services.
  // The hardware editor's engine host.
  ComposeHardwareEditorEngineState(session);
  fra::ComposeFraState(session);
  datafiles::ComposeDataFilesState(session);
  ComposeLinkState(session);
  run::ComposeRunEngineState(session);
  chamber::ComposeProgramChamberControlState(session);
  // The analyser driver the hardware editor keeps and the kept graph set-up.
  ComposeHardwareEditorAnalyserState(session, ProgramGpibPorts());
  ComposeGraphSetupState(session);
  // The reading every graph shares, then the historic graphs' loader that
  // plots through it.
  graph::ComposeGraphReadingState(session);
  ComposeGraphloadState(session);
  ComposeViewersState(session);
  ComposeProjectTreeState(session);
  run::ComposeRunServiceState(session);
  run::ComposeRunWindowServicesState(session, run::ProgramRunContext, run::SessionTimers);
  fra::ComposeFraRunState(session);
  run::ComposeRunGraphWindowsState(session, []() -> app::MainFrame& { return app::Service<app::MainFrame>(); });
  // The run owner; its runs go before anything above.
  ComposeRunsState(session);
  // What drives the runs goes first: the sweeps, the script run and the
  // program's timers; then the Start command.
  chamber::ComposeSweepsState(session);
  calscripts::ComposeScriptRunState(session);
  run::ComposeTimersState(session);
  run::ComposeStartCommandState(session);
  // The graph the pop-up menu was last opened on.
  graph::ComposePopUpGraphState(session);
  // The calibration window's slot and the script controls' state.
  ComposeCaltablesWindowsState(session);
  ComposeCalscriptsWindowsState(session);
  // The window slots go last, so they are the first to go.
  ComposeHardwareEditorWindowState(session);
  ComposeProjectWindowsState(session);
  ComposeViewerWindowsState(session);
  ComposeDialogWindowsState(session);
  ComposeFirmwareWindowsState(session);
  // The main window's slot and splash flag: composed last, they go
  // first of the composed states.
  ComposeMainWindowState(session);
}
