#include "DocumentCommands.h"

#include <algorithm>
#include <cctype>

#include "experiment/Project.h"
#include "shared/GnrlFunc.h"

namespace mainwindow {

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
  std::string tail = fullPath.size() >= 4 ? fullPath.substr(fullPath.size() - 4) : fullPath;
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  if (tail == ".txt" || tail == ".csv" || tail == ".bmp") return "123";
  return {};
}

}  // namespace mainwindow
