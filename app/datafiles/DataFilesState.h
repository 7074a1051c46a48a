#pragma once
// What the data-file code keeps for the program's whole run: the hooks the
// readers ask of the program around them (whether a run holds a file, how
// a run frees one, the free memory). Composed early, after the analysers'
// files, before everything that installs a hook.
#include "datafiles/DataFileCodes.h"

namespace app {
class Session;
}

namespace datafiles {

struct DataFilesState {
  DataFileHooks hooks;
};

DataFilesState& ComposeDataFilesState(app::Session& session);

}  // namespace datafiles
