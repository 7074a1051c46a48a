#pragma once
// Small helpers the main window's source files share.
#include <QString>
#include <string>

#include "mainwindow/frmMain.h"
#include "shared/FrameServices.h"
#include "shared/PathText.h"
#include "shared/WindowRegistry.h"
#include "platform/ProgramEnd.h"

namespace mainwindow::frame {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// The folder part of a path, or "" for a path without one.
inline std::string FolderOf(const std::string& path) {
  return path.find_first_of("/\\") == std::string::npos ? std::string() : TrimToDir(path);
}

// The project tree shows a change of the project when the project window
// is open.
inline void RefreshProjectTreeIfLoaded(const MainWindowsContext& cx) {
  if (cx.windows.Loaded("frmProject")) cx.projectTree().RefreshProject();
}

// Greys the menus for the length of a scope and restores them on leaving,
// also when a step fails.
class MenusOff {
 public:
  explicit MenusOff(frmMain& f) : f_(f) { f_.EnableMenus(false); }
  ~MenusOff() {
    const platform::InDestructor inDestructor;
    f_.EnableMenus(true);
  }
  MenusOff(const MenusOff&) = delete;
  MenusOff& operator=(const MenusOff&) = delete;

 private:
  frmMain& f_;
};

}  // namespace mainwindow::frame
