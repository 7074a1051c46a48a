#pragma once
// GnrlFunc's path text helpers: joining, cutting and shortening paths as
// text, without asking the file system. They accept "/" and "\" as
// separators.
#include <string>

// "C:\...", "C:", "\\server\..." : a path from a Windows file, kept as
// text and never taken for a file here.
bool IsWindowsAbsolutePath(const std::string& sPath);
// folder, a "/" unless the folder ends with a separator, then the name; a
// project-relative folder keeps the stored form (shared/PathForms.h).
std::string JoinPath(const std::string& folder, const std::string& name);

// Text before the first "." of the file-name part.
std::string TrimOffExt(const std::string& sFilename);
// Text before the last "." of the file-name part (the whole path when the
// name has none): "run.1.dat" gives "run.1", so files derived from two data
// files whose names differ after a dot keep names of their own.
std::string TrimOffLastExt(const std::string& sFilename);
// The path without the extension `ext` (".fra"), in any letter case, and
// without the dots that end the file-name part; a name with another
// extension is kept whole: ("cell 18.12", ".fra") gives "cell 18.12".
std::string TrimOffOwnExt(const std::string& sFilename, const std::string& ext);

// The files of a run, named from its data-file name as the user typed,
// chose or stored it. Every road to a run's files names them here: the
// start's checks and question, the engine, the project, the viewers.
// The base handed to the engine: the name without a ".dat" extension (in
// any letter case) and without dots that end it; any other name is kept
// whole. "cell 18.12" gives "cell 18.12", "cell.DAT" and "cell." give
// "cell", "run.v2.dat" gives "run.v2"; dots in folder names never cut.
std::string RunFileBase(const std::string& sDataFile);
// The file the run records into: the base with ".dat".
std::string RunDatFile(const std::string& sDataFile);
// The impedance file the engine makes beside it: the base with ".fra".
std::string RunFraFile(const std::string& sDataFile);
// Text after the last separator.
std::string TrimToFile(const std::string& sFullPath);
// Text before the last separator; a text without one is an error.
std::string TrimToDir(const std::string& sFullPath);
// Paths longer than 72 characters shortened to "first folders ... \file".
std::string TrimPath(const std::string& sPath);
// The input without \ / : * ? " < > |.
std::string RemoveInvalidFilenameChars(const std::string& sInput);
