#pragma once
// Project backup: the project's member files copied into a new folder named
// by the date and time (2024_03_05_14_07_09) below the project's backup
// folder.
#include <string>
#include <vector>

// What a backup reads of the project (the project model fills it).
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
// copied, in place of the progress run that a complete backup shows.
BackupResult PerformBackUp(const BackupProject& project);
