#include "session/SessionRecentFiles.h"

#include "session/Session.h"
#include "session/SessionState.h"

RecentFileList& RecentFiles() { return app::CurrentSession().state->recentFiles; }

void LoadRecentFileList() { RecentFiles().Load(); }
void AddToRecentFiles(std::string& sFilename) { RecentFiles().Add(sFilename); }
void AddToRecentFiles(const std::string& sFilename) {
  std::string copy = sFilename;
  RecentFiles().Add(copy);
}
void SaveRecentFileList() { RecentFiles().Save(); }
