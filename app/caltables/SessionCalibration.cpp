/*
 * Gives callers that hold no calibration state the one of the current session. The session is
 * looked up anew on each call and nothing is cached here, so the accessors and the forwarding
 * functions follow a change of session. The references returned point into that session's state.
 */
#include "caltables/SessionCalibration.h"

#include "caltables/CaliFunc.h"
#include "caltables/CaltablesState.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/CurrentUi.h"
#include "session/Session.h"
#include "session/SessionServices.h"
#include "session/SessionCommands.h"
#include "session/SessionOptions.h"
#include "shared/MainFrame.h"

CalibrationState& Calibration() { return app::CurrentSession().State<CaltablesState>().calibration; }
CalibrationContext SessionCalibrationContext() {
  // The data folder and the text viewer are passed as functions, so each is looked up when a
  // command uses it, not when the context is made.
  return {Calibration(), TheSystem(), ProgramCommandHost(), platform::ui, [] { return GetPathMyData(); },
          [](const std::string& path) { app::Service<app::MainFrame>().ShowTextFile(path, "Calibration Tables"); }};
}

CalTableEngine& SessionCalTableEngine() {
  CalTableEngine& engine = app::Service<CalTableEngine>();
  // Set on every call and on whichever engine is installed, so the engine sends through the
  // command host that is current now, not one left from an earlier call.
  engine.commands = &ProgramCommandHost();
  return engine;
}

CalDataUnitTables& CalDataUnit() { return Calibration().CalDataUnit; }
CalDataMainChannelTables& CalDataMainChannel() { return Calibration().CalDataMainChannel; }
CalDataAuxTChannelTables& CalDataAuxTChannel() { return Calibration().CalDataAuxTChannel; }
CalDataAuxVChannelTables& CalDataAuxVChannel() { return Calibration().CalDataAuxVChannel; }
bool& TableRetrieved() { return Calibration().TableRetrieved; }
std::string& LastTableFile() { return Calibration().LastTableFile; }
std::string& CalDialogFileName() { return Calibration().CalDialogFileName; }
bool& CalTableCommandInProgress() { return Calibration().CalTableCommandInProgress; }

void ClearCalData() { ClearCalData(Calibration()); }
void SaveCalFile(CalFile f, int u, const std::string& path) { SaveCalFile(Calibration(), f, u, path); }
void SendCalToActiveX(int16_t iUnit) { SendCalToActiveX(Calibration(), SessionCalTableEngine(), iUnit); }
