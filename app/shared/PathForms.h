#pragma once
// The two forms of a path the program meets besides the native one: a
// file name as the user gave it, which may be relative to the working
// folder, and the stored project-relative form of the documents.
#include <string>
#include <string_view>

// A file name as the user gave it (command line, dialog, dropped file,
// recent-file list) as the full path it names now: a relative name is
// taken in the working folder, "." and ".." steps are resolved in the
// text. An empty name, a project-relative entry and a Windows path from an
// old file stay as they are. Every name a document is opened or saved by
// passes through here, so its folder is known whatever the working folder
// is later.
std::string AbsoluteFilePath(const std::string& path);

// A document's own file for a name it is opened by: the full path
// (AbsoluteFilePath), and where that is a link, the real file the link
// leads to. A file is known by its real place: the names it keeps relative
// to its own folder (a project's members, an experiment's schedules and
// data files) are beside the real file, and every message and record names
// that place. A chain of links that never ends gives the full path: the
// open says so.
std::string RealFilePath(const std::string& path);

// A path in the stored project-relative form: one "\" first, and "\"
// between its parts ("\Data\cell.dat"). JoinPath keeps that form for a
// folder in it, and CreateRelativePath gives it for one written with "/".
bool IsProjectRelative(std::string_view path);
