#include "program/ProgramComposition.h"

#include "caltables/CaltablesState.h"
#include "experiment/ExperimentState.h"
#include "hardware/HardwareState.h"
#include "mainwindow/MainWindowState.h"
#include "session/Session.h"

void ComposeProgramStates(app::Session& session) {
  // The session's own state (its tables, command host and window registry)
  // is made with it.
  ComposeHardwareState(session);
  ComposeExperimentState(session);
  ComposeCaltablesState(session);
  // The main window's slot and splash flag: composed last, they go
  // first of the composed states.
  ComposeMainWindowState(session);
}
