#pragma once
// GnrlFunc's path text helpers: joining, cutting and shortening paths as
// text, without asking the file system. They accept "/" and "\" as
// separators.
#include <initializer_list>
#include <string>
#include <string_view>

// "C:\...", "C:", "\\server\..." : a path from a Windows file, kept as
// text and never taken for a file here.
bool IsWindowsAbsolutePath(const std::string& sPath);
// folder, a "/" unless the folder ends with a separator, then the name; a
// project-relative folder keeps the stored form (shared/PathForms.h).
std::string JoinPath(const std::string& folder, const std::string& name);

// Text before the first "." of the file-name part. A name made from
// another never cuts there: "cell 18.12.dat" and "cell 18.13.dat" would
// meet in one name. It cuts only the source's own extension
// (TrimOffOwnExt, RunFileBase, ExperimentFileBase).
std::string TrimOffExt(const std::string& sFilename);
// Text before the last "." of the file-name part (the whole path when the
// name has none): "run.1.dat" gives "run.1". For a file of no known kind,
// whose own extension is whatever its name ends with.
std::string TrimOffLastExt(const std::string& sFilename);
// The path without the extension `ext` (".fra"), in any letter case, and
// without the dots that end the file-name part; a name with another
// extension is kept whole: ("cell 18.12", ".fra") gives "cell 18.12".
// Every name made from another (a point file, a report, a backup, a CSV)
// takes its source without the source's own extension this way: two
// sources that differ after a dot never meet in one name.
std::string TrimOffOwnExt(const std::string& sFilename, const std::string& ext);
// The same for a source known by several extensions: the first of `exts`
// the name ends with is cut (".mpm" or ".mdm" of one DSP code).
std::string TrimOffOwnExt(const std::string& sFilename, std::initializer_list<std::string_view> exts);
// A data file's path without its own extension: the one of its kind by
// its file id `fileId` (".dat", ".res", ".fra", in any letter case), so
// "cell 18.12", a data file named without it, stays whole; a file of no
// data kind is known by whatever its name ends with and loses what follows
// the last "." of its name.
std::string DataFileBase(const std::string& sPath, const std::string& fileId);
// An experiment file's name without its own extension: ".exp", or ".tmp"
// for the copy a temperature sweep runs its points from. "Sweep v1.2.exp"
// gives "Sweep v1.2", never "Sweep v1"; "Sweep v1.2" is kept whole.
std::string ExperimentFileBase(const std::string& sExperimentFile);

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
