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
// name has none): "run.1.dat" gives "run.1", so every data file of a run
// keeps a name of its own beside it.
std::string RunFileBase(const std::string& sFilename);
// Text after the last separator.
std::string TrimToFile(const std::string& sFullPath);
// Text before the last separator; a text without one is an error.
std::string TrimToDir(const std::string& sFullPath);
// Paths longer than 72 characters shortened to "first folders ... \file".
std::string TrimPath(const std::string& sPath);
// The input without \ / : * ? " < > |.
std::string RemoveInvalidFilenameChars(const std::string& sInput);
