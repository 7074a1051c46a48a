#pragma once
// The schedule editor window: comment, power booster and the step list at
// the left, the step commands, Save and Close at the right; a child of the
// main window's document area. Everything it decides is the model's
// (ScheduleEditor); this class shows it and hands on the user's actions.
#include <QWidget>
#include <array>
#include <memory>

#include "platform/Signal.h"
#include "scheduleeditor/ScheduleEditor.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
struct ViewOptionsType;
namespace app {
class WindowRegistry;
}

class frmSched : public QWidget {
 public:
  // The step dialogs are those `windows` offers; the step list is drawn
  // with `view`'s picture size.
  frmSched(sched::ScheduleEditorContext context, app::WindowRegistry& windows, const ViewOptionsType& view,
           QWidget* parent = nullptr);
  ~frmSched() override;

  // Loads a schedule file into the window (before it is shown).
  bool AutoLoadFile(const std::string& path);
  sched::ScheduleEditor& Model() { return *editor_; }
  // Shows the model's comment, booster, caption, rows and selection.
  void Push();
  // The Close button's caption and picture follow the unsaved mark.
  void UpdateCloseButton();

  QLineEdit* txtComment = nullptr;
  QComboBox* cboPB = nullptr;
  QTreeWidget* TreeView = nullptr;
  QToolButton *btnAdd = nullptr, *btnRemove = nullptr, *btnEdit = nullptr, *btnCopy = nullptr, *btnUp = nullptr,
              *btnDown = nullptr, *btnSaveAs = nullptr, *btnClose = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Runs a command of the model, then shows its result.
  void Run(void (sched::ScheduleEditor::*command)());
  // The constructor's parts.
  QWidget* BuildOptionFrame();
  QVBoxLayout* BuildButtonColumn();
  void ConnectControls();
  void AddShortcuts();
  app::WindowRegistry& windows_;
  const ViewOptionsType& view_;
  std::unique_ptr<sched::StepDialogs> dialogs_;
  std::unique_ptr<sched::ScheduleEditor> editor_;
  platform::Connection unsavedChanged_;  // the Close button follows the unsaved changes
  bool pushing_ = false;
};
