/*
 * Turns file ids, node keys and folder contents into the choices the document commands act on.
 * ClassifyFileId and ChooseAddFilesDialog are plain look-ups that change nothing, while
 * AddAllFilesInFolder reads a folder, lets AddAllFileId decide file by file and adds what passes
 * to the project. No state is kept here between calls.
 */
#include "DocumentCommands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "experiment/Project.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

namespace mainwindow {

// The comparison is exact, so an id with blanks around it comes out as Invalid; the caller has to
// trim it first.
DocumentKind ClassifyFileId(const std::string& id) {
  if (id == kIdProject) return DocumentKind::Project;
  if (id == kIdSchedule) return DocumentKind::Schedule;
  if (id == kIdExperiment) return DocumentKind::Experiment;
  if (id == kIdData || id == kIdFra || id == kIdDecodedData) return DocumentKind::DataFile;
  if (id == kIdGraph) return DocumentKind::Graph;
  if (id == kIdReport) return DocumentKind::Report;
  return DocumentKind::Invalid;
}

std::string EditorCaption(const std::string& editorTitle, const std::string& fullPath) {
  return editorTitle + " - '" + TrimPath(fullPath) + "'";
}

static AddFilesChoice AddFilesChoiceFor(const std::string& key, const ProjectClass& project) {
  // An empty key is accepted too and falls through to the last return, where proposeName is false
  // and a folder takes the place of a file name.
  const std::string k = key.substr(0, 3);
  if (k == "sch") return {"Test Schedule (*.tsc)|*.tsc|All Files (*.*)|*.*", project.ScheduleDefaultFileName()};
  if (k == "exp") return {"Experiment Setup (*.exp)|*.exp|All Files (*.*)|*.*", project.ExperimentDefaultFileName()};
  if (k == "dat")
    return {"Data Files (*.dat,*.fra,*.res)|*.dat;*.fra;*.res|All Files (*.*)|*.*", project.DataDefaultFileName()};
  if (k == "gra") return {"Graph (*.gra)|*.gra|All Files (*.*)|*.*", project.GraphDefaultFileName()};
  if (k == "rep") return {"Report (*.txt)|*.txt|All Files (*.*)|*.*", project.ReportDefaultFileName()};
  if (k == "oth") return {"All Files (*.*)|*.*", project.OtherDefaultFileName()};
  return {"All Files (*.*)|*.*|Test Schedule (*.tsc)|*.tsc|Experiment Setup (*.exp)|*.exp|Data Files(*.dat,*.fra,*.res)|"
          "*.dat;*.fra;*.res|Graph (*.gra)|*.gra|Report (*.txt)|*.txt|CSV Files (*.csv)|*.csv",
          project.LastSaveLocation(), false};
}

AddFilesChoice ChooseAddFilesDialog(const std::string& key, const ProjectClass& project) {
  AddFilesChoice c = AddFilesChoiceFor(key, project);
  c.defaultFile = TrimString(c.defaultFile);
  return c;
}

std::string AddAllFileId(const std::string& fullPath, const std::string& fileId) {
  if (fileId == kIdExperiment || fileId == kIdData || fileId == kIdGraph) return fileId;
  // A path under four characters is taken whole: size() - 4 would wrap round to a huge start and
  // make substr throw.
  std::string tail = fullPath.size() >= 4 ? fullPath.substr(fullPath.size() - 4) : fullPath;
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  if (tail == ".txt" || tail == ".csv" || tail == ".bmp") return "123";
  return {};
}

int AddAllFilesInFolder(const std::string& folder, ProjectClass& project) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors land in ec instead of being thrown, so an unreadable folder gives no names and a result
  // of 0. increment sets ec afresh, which means an entry whose type can't be told is skipped
  // without ending the walk.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden files
    names.push_back(name);
  }
  // A directory is listed in no defined order. The sort goes by character code, so "B.dat" comes
  // before "a.dat".
  std::sort(names.begin(), names.end());
  int added = 0;
  // Each file added saves the project; a project file the user keeps as
  // another program saved it ends the adding.
  ProjectClass::SaveCommand saves(project);
  for (const auto& name : names) {
    if (saves.Kept()) break;
    std::string full = JoinPath(folder, name);
    std::string specified = AddAllFileId(full, GetFileID(full));
    if (specified.empty()) continue;
    std::string rel = CreateRelativePath(full);
    project.AddFile(rel, "", false, true, specified);
    ++added;
  }
  return added;
}

}  // namespace mainwindow
