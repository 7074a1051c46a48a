#include "DocumentCommands.h"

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

}  // namespace mainwindow
