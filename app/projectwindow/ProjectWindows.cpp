// The project window and the project settings dialog in the program's
// window registry, their states and the tree service that works on the
// window.
#include <QMdiSubWindow>
#include <memory>

#include "ProjectFileCommands.h"
#include "ProjectWindowsContext.h"
#include "SnapshotCommand.h"
#include "WindowTree.h"
#include "frmPrSet.h"
#include "frmProject.h"
#include "platform/CurrentUi.h"
#include "platform/ErrorReport.h"
#include "platform/Ui.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"

ProjectWindowsState& ComposeProjectWindowsState(app::Session& session) {
  return session.Compose<ProjectWindowsState>();
}

ProjectTreeState& ComposeProjectTreeState(app::Session& session) { return session.Compose<ProjectTreeState>(); }

namespace projectwindow {

WindowTree::WindowTree() = default;
WindowTree::~WindowTree() = default;

// Keeps a copy of the context, whose reference members still point at the program's own objects,
// so those must outlive the tree. Until this has run, cx_ is null and the other methods here do
// nothing or return an empty key.
void WindowTree::Attach(const ProjectWindowsContext& cx) { cx_ = std::make_unique<ProjectWindowsContext>(cx); }

void WindowTree::RefreshProject() {
  if (!cx_) return;
  // A refresh while the window is not loaded loads it, which refreshes.
  if (frmProject* w = frmProject::Instance(*cx_)) {
    w->RefreshProject();
    return;
  }
  frmProject::ShowWindow(*cx_);
}

void WindowTree::SetTopMostTreeItem() {
  if (frmProject* w = cx_ ? frmProject::Instance(*cx_) : nullptr) w->SetTopMostTreeItem();
}

// An empty key also stands for a window that is not loaded; asking for the key does not load it.
std::string WindowTree::SelectedTreeKey() const {
  frmProject* w = cx_ ? frmProject::Instance(*cx_) : nullptr;
  return w ? w->SelectedKey() : std::string{};
}

void WindowTree::TakeSnapShot() {
  platform::Guard("frmProject", "TakeSnapShot", [this] {
    frmProject* w = cx_ ? frmProject::Instance(*cx_) : nullptr;
    if (!w) return;
    const std::string path = projectwindow::SelectedFilePath(w->Nodes(), w->SelectedKey());
    if (path.empty()) return;
    // Set only once there is a path to work on, so the early returns above leave the cursor alone.
    // The catch turns it off again before passing the exception on to the surrounding Guard.
    platform::ui().SetBusyCursor(true);
    try {
      projectwindow::TakeSnapshotOfExperiment(platform::ui(), path, cx_->project, &cx_->dataFileHooks);
    } catch (...) {
      platform::ui().SetBusyCursor(false);
      throw;
    }
    // The copy runs DoEvents between blocks, so the user may have closed the window meanwhile: w
    // may no longer be valid and the window is looked up anew. The refresh runs even when no
    // snapshot was made.
    if (frmProject* again = frmProject::Instance(*cx_)) again->RefreshProject();
    platform::ui().SetBusyCursor(false);
  });
}

void WindowTree::AddFileToProject(const std::string& path) {
  platform::Guard("frmProject", "AddFileToProject", [&] {
    if (!cx_) return;
    if (frmProject* w = frmProject::Instance(*cx_)) {
      w->AddFileToProject(path);
      return;
    }
    // Without a loaded window there is no selection to go by, so the first two arguments are empty
    // and the file goes to the project directly.
    projectwindow::AddSelected({}, {}, cx_->project, path);
  });
}

}  // namespace projectwindow

namespace {

// Looks the window up when the command runs; if it is not loaded, the command does nothing rather
// than loading it.
template <class F>
void OnWindow(const ProjectWindowsContext& cx, const char* procedure, F f) {
  platform::Guard("frmProject", procedure, [&] {
    if (frmProject* w = frmProject::Instance(cx)) f(*w);
  });
}

}  // namespace

// The tree gets its context before it is offered, so whoever receives it can use it at once. The
// handlers capture cx by value because they run after this call has returned.
void RegisterProjectForms(app::WindowRegistry& r, const ProjectWindowsContext& cx) {
  cx.tree.Attach(cx);
  cx.offerProjectTree(&cx.tree);
  r.RegisterForm("frmProject", {.show = [cx] { frmProject::ShowWindow(cx); },
                                .open = {},
                                .loaded = [cx] { return frmProject::Instance(cx) != nullptr; },
                                .close =
                                    [cx] {
                                      frmProject* w = frmProject::Instance(cx);
                                      if (!w) return;
                                      // A window sitting in an MDI subwindow is closed through
                                      // that frame; the cast gives null for another parent or
                                      // none, and then the window closes itself.
                                      if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                                        sub->close();
                                      else
                                        w->close();
                                    },
                                .helpId = 1});
  // Binds a command name to a frmProject method, not to a window object, so the command still
  // works after the window was closed and loaded again. The procedure name is captured as a bare
  // pointer and must be a string literal or live as long.
  const auto command = [&r, cx](const char* name, const char* procedure, void (frmProject::*call)()) {
    r.RegisterCommand(name, [cx, procedure, call] { OnWindow(cx, procedure, [call](frmProject& w) { (w.*call)(); }); });
  };
  command("mnuProjectPopUpOpen", "OpenSelectedFile", &frmProject::OpenSelectedFile);
  command("mnuProjectPopUpRemove", "RemoveSelectedFile", &frmProject::RemoveSelectedFile);
  command("mnuProjectPopUpDelete", "DeleteSelectedFile", &frmProject::DeleteSelectedFile);
  command("mnuProjectPopUpRename", "RenameSelectedFile", &frmProject::RenameSelectedFile);
  command("mnuProjectPopupCopy", "CopySelectedFile", &frmProject::CopySelectedFile);
  command("mnuProjectPopUpRunExp", "RunSelectedFile", &frmProject::RunSelectedFile);
}

void RegisterProjectWindows(app::WindowRegistry& registry, const ProjectWindowsContext& cx) {
  RegisterProjectForms(registry, cx);
  RegisterProjectSettingsForm(registry, cx);
}
