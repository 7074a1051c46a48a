#pragma once
// The system status grid as the rest of the program reaches it: the engine
// event handlers, the run control and the channel controls ask it to
// redraw its rows, rewrite them from the model and add lines to its
// message list. Its window library installs it while the grid is loaded;
// the grid is optional by design: the members here are what happens while
// it is not (nothing: callers never load the grid by asking).
#include <string>

#include "AppServices.h"

namespace app {

class StatusGridService {
 public:
  virtual ~StatusGridService() = default;
  // True while the grid is loaded (StatusGridLoaded).
  virtual bool Loaded() const { return false; }
  // Rebuilds the rows from the hardware list.
  virtual void DrawGrid() {}
  // Rewrites every row from the channel model.
  virtual void RefreshGrid() {}
  // Adds a time-stamped line to the message list and brings that page to
  // the front; ShowMessage adds the line without changing the page.
  virtual void ShowWarning(const std::string&) {}
  virtual void ShowMessage(const std::string&) {}
};

}  // namespace app

APP_OPTIONAL_SERVICE(app::StatusGridService);
