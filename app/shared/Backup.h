#pragma once
// Project backup: the project's member files copied into a new folder named
// by the date and time (2024_03_05_14_07_09) below the project's backup
// folder.
#include <cstdint>
#include <string>
#include <vector>

// What a backup reads of the project (the project model fills it).
namespace platform {
class Clock;
class Ui;
}  // namespace platform

struct BackupProject {
  std::string BackupDirectory;  // the folder that receives the backups
  bool BackupAllFiles = false;  // false: data files only
  // Member entries as stored in the project: project-relative ("\Data\a.dat")
  // or full paths, possibly after a "[parent experiment]" prefix.
  std::vector<std::string> Data, Schedules, Experiments, Graphs, Reports;
};

struct BackupResult {
  std::string TargetFolder;            // empty when no backup folder was made
  std::vector<std::string> Copied;     // files written into the target folder
  std::vector<std::string> NotCopied;  // "source (reason)" for each member left out
  bool Complete() const { return !TargetFolder.empty() && NotCopied.empty(); }
};

// One backup. The data list is copied, then (BackupAllFiles) schedules,
// experiments, graphs and reports; the project file and other files never.
// A missing parent of the backup folder gives "Automatic Backup Failed"
// with error 76 and nothing else. Any other failure (a folder that cannot
// be made, a member that is missing or cannot be copied, a second member
// of the same file name) is reported in one message naming every file not
// copied, in place of the progress run that a complete backup shows. The
// messages and the progress run go to `ui`; the backup folder is named
// with `clock`'s time, and the progress run waits on it.
BackupResult PerformBackUp(platform::Ui& ui, platform::Clock& clock, const BackupProject& project);

namespace backup_detail {
template <class P, class CountFn, class IndexFn, class SetIndexFn, class EntryFn>
void ReadList(P& p, CountFn count, IndexFn index, SetIndexFn setIndex, EntryFn entry, std::vector<std::string>& out) {
  const auto saved = (p.*index)();
  for (int16_t i = 0; i < (p.*count)(); ++i) {
    (p.*setIndex)(i);
    out.push_back((p.*entry)());
  }
  (p.*setIndex)(saved);
}
}  // namespace backup_detail

// What a backup reads of a project object (the project model's
// ProjectClass): its backup settings and its five member lists, each read
// through its index property; the lists' cursors are put back afterwards.
template <class ProjectT>
  requires requires(ProjectT& p) {
    p.BackupDirectory();
    p.BackupAllFiles();
    p.DataCount();
    p.SetDataIndex(int16_t{0});
    p.Data();
  }
BackupProject BackupProjectOf(ProjectT& project) {
  using backup_detail::ReadList;
  using P = ProjectT;
  BackupProject b;
  b.BackupDirectory = project.BackupDirectory();
  b.BackupAllFiles = project.BackupAllFiles() != 0;
  ReadList(project, &P::DataCount, &P::DataIndex, &P::SetDataIndex, &P::Data, b.Data);
  ReadList(project, &P::ScheduleCount, &P::ScheduleIndex, &P::SetScheduleIndex, &P::Schedule, b.Schedules);
  ReadList(project, &P::ExperimentCount, &P::ExperimentIndex, &P::SetExperimentIndex, &P::Experiment, b.Experiments);
  ReadList(project, &P::GraphCount, &P::GraphIndex, &P::SetGraphIndex, &P::Graph, b.Graphs);
  ReadList(project, &P::ReportCount, &P::ReportIndex, &P::SetReportIndex, &P::Report, b.Reports);
  return b;
}

template <class ProjectT>
  requires requires(ProjectT& p) { BackupProjectOf(p); }
BackupResult PerformBackUp(platform::Ui& ui, platform::Clock& clock, ProjectT& project) {
  return PerformBackUp(ui, clock, BackupProjectOf(project));
}
