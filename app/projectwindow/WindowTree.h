#pragma once
// The project tree service the program offers (app::ProjectTreeService):
// it works on the project window while the window is loaded, and a refresh
// loads the window when it is not. The program keeps it for its whole run
// (ProjectTreeState, composed where the runs can reach it); the project
// windows' registration attaches it to their context.
#include <memory>
#include <string>

#include "shared/FrameServices.h"

struct ProjectWindowsContext;

namespace app {
class Session;
}

namespace projectwindow {

class WindowTree : public app::ProjectTreeService {
 public:
  WindowTree();
  ~WindowTree() override;
  WindowTree(const WindowTree&) = delete;
  WindowTree& operator=(const WindowTree&) = delete;

  // The windows' context the service works through from now on.
  void Attach(const ProjectWindowsContext& cx);

  void RefreshProject() override;
  void SetTopMostTreeItem() override;
  std::string SelectedTreeKey() const override;
  void TakeSnapShot() override;
  void AddFileToProject(const std::string& path) override;

 private:
  std::unique_ptr<ProjectWindowsContext> cx_;
};

}  // namespace projectwindow

struct ProjectTreeState {
  projectwindow::WindowTree tree;
};

ProjectTreeState& ComposeProjectTreeState(app::Session& session);
