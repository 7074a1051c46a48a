#pragma once
// What the project model needs of the windows around it: the project
// window (frmProject) and the diagnostics window (frmDebug), whose place
// and size the project file keeps, the project tree, the main window's
// focus and the screen size. A project record is handed the windows it is
// shown in; without them, no window is loaded and nothing is shown.
#include <cstdint>

enum class ProjectWindow { Project, Debug };

// Place and size of a child window in twips, within the main window's
// client area; state 0 normal, 1 minimized, 2 maximized.
struct WindowPlacement {
  int state = 0;
  double left = 0, top = 0, width = 0, height = 0;
};

class ProjectWindows {
 public:
  virtual ~ProjectWindows() = default;
  // ProjectWindowLoaded / DebugWindowLoaded.
  virtual bool IsLoaded(ProjectWindow w) const = 0;
  virtual WindowPlacement Placement(ProjectWindow w) const = 0;
  // Loads the window when needed, sets a minimized or maximized window to
  // the normal state, applies width, height, top and left in this order
  // and shows it.
  virtual void Restore(ProjectWindow w, int16_t width, int16_t height, int16_t top, int16_t left) = 0;
  // frmProject.RefreshProject, loading the project window first when needed.
  virtual void RefreshProject() = 0;
  // frmProject.SetTopMostTreeItem.
  virtual void SetTopMostTreeItem() = 0;
  // Gives the main window the focus (before a question about a file).
  virtual void FocusMainWindow() = 0;
  virtual double ScreenWidthTwips() const = 0;
  virtual double ScreenHeightTwips() const = 0;
};

// Windows of which none is ever loaded, on a screen of 1024 x 768 pixels
// (they keep no state).
ProjectWindows& NoProjectWindows();
