#pragma once
// What the file dialogs and the font picker are opened with and give back.
#include <string>

namespace platform {

// A font as the font picker shows and returns it.
struct FontChoice {
  std::string name;
  bool bold = false;
  double size = 0;
};

struct FileDialogOptions {
  std::string title;
  std::string filter;       // "Schedules (*.tsc)|*.tsc|All files (*.*)|*.*"
  int filterIndex = 1;
  std::string initialDir;
  std::string fileName;     // proposed name
  bool multiSelect = false;
  bool overwritePrompt = true;
  bool fileMustExist = true;
};

// The extension a save dialog adds to a name typed without one: the first
// pattern of the filter entry `index` (1-based, as FileDialogOptions counts
// them): "tsc" for "Schedules (*.tsc)|*.tsc"; nothing for "*.*" or "*".
std::string FilterExtension(const std::string& filter, int index);

}  // namespace platform
