#pragma once
// The program's data folder (where its hardware lists, projects and data
// go): chosen once and kept for the session, with what the user is told
// about the choice. The session holds one; model code is handed it.
#include <string>

class DataFolder {
 public:
  // The folder, chosen on the first call and kept: the options' data folder
  // (dataFolderOption) joined with "Galvora", else the documents folder's
  // "My Data/Galvora", else the program folder.
  std::string Path(const std::string& dataFolderOption);
  // The folder chosen, "" until the first Path; a folder set here is the
  // choice.
  std::string& Chosen() { return path_; }
  // The message the start-up shows about the folder the first Path chose
  // (FolderNotices.h); "" when there is nothing to tell.
  const std::string& Notice() const { return notice_; }

 private:
  std::string path_;
  std::string notice_;
};
