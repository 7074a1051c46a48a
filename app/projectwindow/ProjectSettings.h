#pragma once
// The rules of the project settings dialog: the project file name made
// from the project name, the checks of the entries, and setting up a new
// project (folder, kind subfolders, default file names, first save).
#include <string>

class ProjectClass;
namespace platform {
class Ui;
}

namespace projectwindow {

struct ProjectSettingsInput {
  bool newProject = false;
  std::string name{}, comment{}, filename{}, path{};
  bool projectDir = true;  // a folder of its own for the new project
  bool subDirs = false;    // a subfolder for each kind of file
};

// "untitled.gvp" at first; the first 20 characters of the name + ".gvp".
std::string ProjectFileNameFor(const std::string& projectName);
// The folder of its own a new project gets in `path`: the project file's
// name without its own extension (".gvp"): "Lab 2.1.gvp" gives "Lab 2.1",
// never the "Lab 2" of project "Lab 2.2".
std::string ProjectDirFor(const std::string& path, const std::string& filename);

enum class MissingEntry { None, Name, Filename, Path };
MissingEntry CheckEntries(const ProjectSettingsInput& in);
// The message of a missing entry ("You must enter a project name", ...).
std::string MissingEntryText(MissingEntry m);

// Validates and applies OK. Settings mode: the name and comment of the
// project. New-project mode: a new project is set up and replaces
// `project` only when every step completed (folders made, questions
// answered Yes, the first save agreed and written). False keeps the
// dialog open.
// dataFolder is the program's data folder: the new project's default file
// names go there, and it is offered when the project folder cannot be made.
bool ApplyProjectSettings(platform::Ui& ui, const ProjectSettingsInput& in, ProjectClass& project,
                          const std::string& dataFolder);

}  // namespace projectwindow
