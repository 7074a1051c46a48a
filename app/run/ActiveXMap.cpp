#include "run/ActiveXMap.h"

bool ProgramActiveXMap(frmExpRunning& /*run*/) { return true; }
