#pragma once
// GnrlFunc's folders: the user's and the program's own, and whether files
// and folders exist, can be made and can be written.
#include <cstdint>
#include <string>

// Special folders asked for by id: the user's documents folder and the
// user's application-data base folder.
inline constexpr int32_t CSIDL_PERSONAL = 5;
inline constexpr int32_t CSIDL_APPDATA = 26;
inline constexpr int32_t CSIDL_LOCAL_APPDATA = 28;
inline constexpr int32_t CSIDL_PROFILE = 40;

// The user's folder of that id ($XDG_DATA_HOME for application data, the
// XDG documents folder, the home folder), without a trailing separator;
// empty for an id that has no folder here.
std::string GetPathSpecialfolder(int32_t CSIDL);
// $XDG_DATA_HOME/Galvora, created when missing; the program folder when it
// cannot be created.
std::string GetPathAppData();
std::string GetPathLogFile();
// The folder of the program's own files (help, chamber .set files, tips)
// and that of its libraries (engine, support library, chamber drivers):
// the executable's folder in the build tree, the share and private library
// folders of an installation.
std::string GetProgramFolder();
std::string GetProgramLibraryFolder();

bool FileExists(const std::string& sFilename);
bool DirExists(const std::string& sDirName);
// Creates every missing level; true when the folder exists afterwards.
// A Windows absolute path (from an old file) is never created.
bool CreateFolder(const std::string& sDirName);
bool IsFolderWritable(const std::string& sDirName);
