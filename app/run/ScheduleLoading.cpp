#include "run/ScheduleLoading.h"

bool LoadSchedulesIntoExperimentChannels(frmExpRunning& /*run*/) { return true; }

bool ValidateSchedule(frmExpRunning& /*run*/, ScheduleClass& /*schedule*/) { return true; }

std::string CheckForChannelClashes(ExperimentClass& /*experiment*/) { return {}; }
