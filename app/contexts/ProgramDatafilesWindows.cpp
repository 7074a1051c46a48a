/*
 * Builds the repair wizard's context: project and hooks are fetched now, the hardware system at
 * each call of its lambda.
 */
#include "contexts/ProgramDatafilesWindows.h"

#include "datafiles/SessionDataFiles.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "session/CurrentSettings.h"

RepairWindowsContext ProgramDatafilesWindowsContext() {
  return {.project = Project(),
          .system = []() -> SystemClass& { return TheSystem(); },
          .hooks = datafiles::dataFileHooks(),
          .decimalChar = UserDecimalChar};
}
