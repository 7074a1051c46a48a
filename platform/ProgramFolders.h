#pragma once
// Where the program finds its own files. In the build tree everything lies
// beside the program. Installed, the program is in bin/, the engine, the
// support library and the chamber drivers in a private library folder and
// the help, the chamber .set files and the tips in the program's share
// folder, each at a fixed path relative to bin/ that the build sets (the
// program's run path names the same library folder). No environment
// variable takes part in either lookup.
#include <string>

namespace platform {

// The folder holding the running executable ("." when it cannot be read).
std::string ExecutableFolder();

// The folders relative to the executable's folder, as the build set them
// ("../lib/galvora", "../share/galvora").
const char* RelativeLibraryFolder();
const char* RelativeFilesFolder();

// The folder of the engine, the support library and the chamber drivers:
// the installed library folder when it exists, else the executable's own.
std::string ProgramLibraryFolder();

// The folder of the help, the .set files and the tips: the installed share
// folder when it exists, else the executable's own.
std::string ProgramFilesFolder();

// Both rules on a given executable folder, for tests.
std::string LibraryFolderOf(const std::string& executableFolder);
std::string FilesFolderOf(const std::string& executableFolder);

}  // namespace platform
