/*
 * Checks the entries of the project settings dialog and applies them, either to the open project
 * or by setting up a new one. A new project is built in a separate object: its folder is settled
 * first, since the project file, the subfolders and the default file names are all placed in it,
 * then the file is saved, and only then is the open project overwritten. Each refusal or failed
 * save on the way returns false with the open project untouched. The table of kinds drives both
 * the subfolders and the default names, so the two stay in step.
 */
#include "ProjectSettings.h"

#include <filesystem>
#include <system_error>

#include "experiment/Project.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Folders.h"
#include "shared/PathText.h"

namespace projectwindow {

namespace {

namespace fs = std::filesystem;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// The kind subfolders, with the extension of each kind's default file, in
// the order of the project's lists.
struct KindFolder {
  ProjectList list;
  // Created directly below the project's folder, and used in the default names only when
  // subfolders were asked for.
  const char* folder;
  // Without the dot, which "untitled." supplies.
  const char* ext;
};
constexpr KindFolder kKinds[] = {{ProjectList::Schedule, "sched", "tsc"}, {ProjectList::Experiment, "exp", "exp"},
                                 {ProjectList::Data, "data", "dat"},      {ProjectList::Graph, "graph", "gra"},
                                 {ProjectList::Report, "report", "txt"},  {ProjectList::Other, "other", "csv"}};

// Avoids a double slash: "/" and "a" give "/a", "/home" and "a" give "/home/a". An empty folder
// would give a path at the root; CheckEntries turns an empty in.path away beforehand.
std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Every answer other than Yes counts as a refusal.
bool Yes(platform::Ui& ui, const std::string& text, MsgIcon icon, const std::string& title = {}) {
  return ui.MsgBox(text, MsgButtons::YesNo, icon, title) == MsgResult::Yes;
}

}  // namespace

std::string ProjectFileNameFor(const std::string& projectName) {
  std::string first;
  size_t chars = 0;
  for (size_t i = 0; i < projectName.size(); ++i) {
    // Counts UTF-8 characters, not bytes: bytes of the form 10xxxxxx continue a character, skip
    // the counter and are copied with it. The loop stops at the first byte of character 21, so a
    // name of 25 letters keeps 20 and no character is split.
    if ((static_cast<unsigned char>(projectName[i]) & 0xC0) != 0x80 && chars++ == 20) break;
    first += projectName[i];
  }
  return first + ".gvp";
}

std::string ProjectDirFor(const std::string& path, const std::string& filename) {
  return Join(path, TrimOffOwnExt(filename, ".gvp"));
}

// Reports one gap at a time, in the order name, file name, path.
MissingEntry CheckEntries(const ProjectSettingsInput& in) {
  if (in.name.empty()) return MissingEntry::Name;
  if (in.filename.empty()) return MissingEntry::Filename;
  if (in.path.empty()) return MissingEntry::Path;
  return MissingEntry::None;
}

std::string MissingEntryText(MissingEntry m) {
  switch (m) {
    case MissingEntry::Name: return "You must enter a project name";
    case MissingEntry::Filename: return "You must choose a filename for your project";
    case MissingEntry::Path: return "You must choose a directory to save your project file in";
    default: return {};
  }
}

bool ApplyProjectSettings(platform::Ui& ui, const ProjectSettingsInput& in, ProjectClass& project,
                          const std::string& dataFolder) {
  const MissingEntry missing = CheckEntries(in);
  if (missing != MissingEntry::None) {
    ui.Beep();
    ui.MsgBox(MissingEntryText(missing), MsgButtons::OK, MsgIcon::Information);
    return false;
  }
  // A new project takes the open one's place: not under a command that
  // holds it.
  if (in.newProject && RefuseProjectChange(ui, project.Holds())) return false;
  // Settings mode ends here, with nothing written to disk. The entry check above applies to it
  // too, so the file name and path must be filled in even though only the name and comment are
  // used.
  if (!in.newProject) {
    project.SetName(in.name);
    project.SetComment(in.comment);
    return true;
  }
  // The file and folder are made from the name and file name: a "/" or a
  // NUL would put them somewhere other than the chosen folder.
  for (const std::string* s : {&in.name, &in.filename})
    if (s->find('/') != std::string::npos || s->find('\0') != std::string::npos) {
      ui.MsgBox("A project name or file name cannot contain the character '/'.", MsgButtons::OK, MsgIcon::Exclamation);
      return false;
    }

  // The steps below work on this object, so they can return early without undoing anything in the
  // open project. The defaults go in first and the user's entries are set after them.
  ProjectClass fresh(project.Surroundings());
  fresh.CreateDefault(dataFolder);
  fresh.SetName(in.name);
  fresh.SetComment(in.comment);
  std::string folder = in.path;
  std::error_code ec;
  if (in.projectDir) {
    folder = ProjectDirFor(in.path, in.filename);
    if (DirExists(folder)) {
      if (!Yes(ui, "The project directory '" + folder + "' already exists\r\n\r\nDo you want to continue?",
               MsgIcon::Question))
        return false;
    } else if (!fs::create_directory(folder, ec) || ec) {
      const std::string& data = dataFolder;
      if (!Yes(ui, "Galvora could not create the project directory '" + folder + "'\r\n\r\nError " +
                   std::to_string(ec.value()) + " : " + ec.message() + "\r\n\r\nDo you want to use '" + data +
                   "' instead?",
               MsgIcon::Exclamation))
        return false;
      // From here on the data folder stands in for the project folder: the project file,
      // subfolders and default names all go straight into it.
      folder = data;
    }
  }
  // Must follow the choice of folder above, which may have changed it from in.path.
  const std::string file = Join(folder, in.filename);
  fresh.SetLastSaveLocation(file);
  if (in.subDirs) {
    std::error_code last;
    for (const KindFolder& k : kKinds) {
      std::error_code e;
      // create_directory returns false without an error for a folder that is already there; that
      // case is recorded as file_exists, so the question below comes up for it too. The loop
      // carries on after a failure, and only the last error is shown.
      if (!fs::create_directory(Join(folder, k.folder), e) || e) last = e ? e : std::make_error_code(std::errc::file_exists);
    }
    if (last && !Yes(ui, "Galvora could not create one or more of the project sub-directories\r\n\r\nError " +
                         std::to_string(last.value()) + " : " + last.message() + "\r\n\r\nDo you want to continue anyway?",
                     MsgIcon::Exclamation, "Create Project Subdirectories"))
      return false;
  }
  // With subfolders the data default in "/p" is "/p/data/untitled.dat", without them
  // "/p/untitled.dat".
  for (const KindFolder& k : kKinds)
    fresh.SetDefaultFileName(k.list, Join(in.subDirs ? Join(folder, k.folder) : folder, std::string("untitled.") + k.ext));
  // The first save never replaces another project's file unasked.
  if (fs::exists(file, ec) &&
      !Yes(ui, "The project file '" + file + "' already exists.\r\n\r\nDo you want to replace it?", MsgIcon::Question))
    return false;
  // The new project takes the open one's place only once its file is
  // written: a refused save leaves the open project, and the dialog, as
  // they were.
  if (!fresh.Save(file)) return false;
  project = fresh;
  return true;
}

}  // namespace projectwindow
