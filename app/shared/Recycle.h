#pragma once
// Moving a file to the trash (the freedesktop trash of the user's desktop)
// instead of deleting it. A file is never deleted outright.
#include <string>

namespace platform {
class Ui;
}

// Moves Filename, a full path, to the trash. Confirm: ask the user first
// ("Yes" moves it). A path that is not a full path is refused with a
// message; a move that fails leaves the file where it was and, unless
// Silent, says why. The question and messages go to `ui`. Returns true when
// the file was moved.
bool SendFileToRecycleBin(platform::Ui& ui, const std::string& Filename, bool Confirm = true, bool Silent = false);
