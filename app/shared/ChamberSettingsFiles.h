#pragma once
// The chamber drivers' settings files the program ships in its folder and
// copies into the data folder, where the drivers read them and the user
// may change them.
#include <string>
#include <vector>

// Copies every "*.set" of the program folder (tempctrl.set apart, compared
// case-sensitively) that the data folder lacks; copies are writable. Never
// overwrites. Returns the names copied.
std::vector<std::string> CopyChamberSettingsFiles(const std::string& programFolder, const std::string& dataFolder);
