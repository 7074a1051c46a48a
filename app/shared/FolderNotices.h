#pragma once
// What the user is told at start about the program's folders: a folder
// they cannot write, and a data folder other than the one the options ask
// for. The folders themselves come from GetPathAppData (Folders.h) and
// DataFolder (DataFolder.h), which never fall back to the program's installed folder
// while the user has a home: a folder that cannot be written stays the
// answer, and the start-up says why.
#include <string>

// Why the user cannot write files into `folder` (made when missing), in
// the system's words ("Permission denied"), or "" when they can.
std::string FolderProblem(const std::string& folder);

// The reason `folder` could not be made, as the user is told it: when a
// folder above it is missing in a folder that exists (a drive that is not
// mounted), that folder is named and the system's reason (a mount point's
// "Permission denied") says nothing more; otherwise the system's reason.
std::string CreationProblem(const std::string& folder, const std::string& reason);

// The message the start-up shows about the data folder the first
// DataFolder::Path chose (DataFolder::Notice): the options' folder could
// not be used and another is used in its place, or no folder of the user's
// could be written. "" when the folder is the one asked for and can be
// written.
