#pragma once
// What the windows libraries ask of the program's main window, which sits
// above them all: the state of its menu items and toolbar buttons, laying
// out its document windows and showing a text file in its text viewer.
// The main window installs itself with app::InstallService while it
// lives. Optional by design: without a main window (a window's own test,
// the shut-down) these calls do nothing, as the interface's own members
// here do.
#include <string>

#include "AppServices.h"

namespace app {

class MainFrame {
 public:
  virtual ~MainFrame() = default;
  // A menu item of the main window by control name ("mnuStart").
  virtual void SetMenuEnabled(const std::string& /*name*/, bool /*enabled*/) {}
  // A toolbar button by control name ("btnStart") and picture ("imgGo").
  virtual void SetButtonPicture(const std::string& /*button*/, const std::string& /*picture*/) {}
  virtual void SetButtonEnabled(const std::string& /*button*/, bool /*enabled*/) {}
  // Window, Layout Below: the document windows one under the other.
  virtual void OrganizeWindows() {}
  // A text file in the main window's text viewer, under a caption.
  virtual void ShowTextFile(const std::string& /*path*/, const std::string& /*title*/) {}
};

}  // namespace app

APP_OPTIONAL_SERVICE(app::MainFrame);
