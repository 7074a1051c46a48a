/*
 * Ties the current session's recent-file list to the current settings store for loading, adding
 * and saving.
 */
#include "session/SessionRecentFiles.h"

#include "platform/Settings.h"
#include "session/Session.h"
#include "session/SessionState.h"

RecentFileList& RecentFiles() { return app::CurrentSession().state->recentFiles; }

void LoadRecentFileList() { RecentFiles().Load(platform::settings()); }
void AddToRecentFiles(std::string& sFilename) { RecentFiles().Add(platform::settings(), sFilename); }
void AddToRecentFiles(const std::string& sFilename) {
  // Add gets a string of its own, so the caller's const text stays untouched.
  std::string copy = sFilename;
  RecentFiles().Add(platform::settings(), copy);
}
void SaveRecentFileList() { RecentFiles().Save(platform::settings()); }
