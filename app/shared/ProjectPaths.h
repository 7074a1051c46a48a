#pragma once
// GnrlFunc's project paths: the project folder, and the project-relative
// paths the documents store turned into native ones and back.
#include <functional>
#include <string>
#include <string_view>

// The project folder (the folder of the open project's last save; empty
// while the project has never been saved) comes from the project model,
// through the current platform service set, as the folder the relative
// paths stored in documents are read against. Returns the provider it
// replaces.
std::function<std::string()> SetProjectFolderProvider(std::function<std::string()> provider);
std::string ProjectFolder();

// "\Data\x.dat" (project-relative) to a native path in the project folder.
std::string CreateAbsolutePath(const std::string& sRelPath);
// A native path inside the project folder to its project-relative form.
std::string CreateRelativePath(const std::string& sAbsPath);
// The same against `folder` in place of the project folder (empty: no
// folder, paths keep their form): what a record that knows its own folder
// (a project record, an experiment run without its project) reads and
// stores its names by.
std::string CreateAbsolutePath(const std::string& sRelPath, const std::string& folder);
std::string CreateRelativePath(const std::string& sAbsPath, const std::string& folder);
// The same for a path as a record stores it (code page 1252 bytes), giving
// the stored bytes of its relative form: what converting the path to text,
// CreateRelativePath and converting back give, with no text made.
std::string CreateRelativeStoredPath(std::string_view storedPath);
// The same as a view: of `storedPath` itself when the path keeps its form
// (trimmed only: no project folder, or a path outside it), else of
// `scratch`, which then holds the relative form.
std::string_view RelativeStoredPath(std::string_view storedPath, std::string& scratch);
