#pragma once
// The recent-file list of the current program session, for the callers
// that are not handed it.
#include <string>

#include "shared/RecentFiles.h"

// The program's one list.
RecentFileList& RecentFiles();

void LoadRecentFileList();
void AddToRecentFiles(std::string& sFilename);
void AddToRecentFiles(const std::string& sFilename);
void SaveRecentFileList();
