#pragma once
// The experiment editor window: comment, data file, the hardware tree and
// the command buttons over an ExpEditor.
#include <QWidget>

#include "experimenteditor/ExperimentEditorWindowsContext.h"
#include "platform/Signal.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

class frmExp : public QWidget {
  Q_OBJECT
 public:
  // An editor on `cx`; the schedule editor and the hardware window it
  // opens are those `windows` offers.
  frmExp(const ExperimentEditorWindowsContext& cx, app::WindowRegistry& windows, QWidget* parent = nullptr);

  expedit::ExpEditor& Editor() { return editor_; }
  // Loads an experiment file into this editor (messages say why it fails).
  bool AutoLoadFile(const std::string& sFilename);
  // Rebuilds the tree from the experiment, selecting LastEditedKey.
  void RefreshTree();
  // Shows the experiment's comment and file names.
  void FillInForm();

  // Command handlers, public so the menu and tests can drive them.
  void btnEdit_Click();
  void btnUpdate_Click();
  // A node without children: Edit, then Update Hardware when it is the root.
  void TreeView_DblClick();
  void btnSaveAs_Click();
  void btnFileName_Click();
  void btnSafety_Click();
  void btnCopy_Click();
  void btnTempCtrl_Click();
  void TreeView_KeyDelete();
  // A schedule node dropped on a channel (moved, or copied with DragCopy).
  void TreeView_DragDrop(const QString& sourceKey, const QString& targetKey);
  QString SelectedKey() const;
  bool SelectKey(const QString& key);

  QLineEdit* txtComment = nullptr;
  QLabel* lblDatafile = nullptr;
  QPushButton* btnFilename = nullptr;
  QTreeWidget* TreeView = nullptr;
  QPushButton* btnUpdate = nullptr;
  QPushButton* btnEdit = nullptr;
  QPushButton* btnCopy = nullptr;
  QPushButton* btnTempCtrl = nullptr;
  QPushButton* btnSafety = nullptr;
  QPushButton* btnSaveAs = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The constructor's parts.
  QGroupBox* BuildOptionFrame();
  QVBoxLayout* BuildButtonColumn();
  void ConnectControls();
  void ShowCaption();
  void ShowInvalid();
  // The Close button offers to cancel while there are unsaved changes.
  void ShowUnsavedChanges();
  ExperimentEditorWindowsContext cx_;
  app::WindowRegistry& windows_;
  expedit::ExpEditor editor_;
  platform::Connection unsavedChanged_;  // the Close button follows the unsaved changes
  bool filling_ = false;
};

// A new editor window on `cx`, in the main window's document area when
// there is one.
frmExp* NewExperimentEditor(const ExperimentEditorWindowsContext& cx, app::WindowRegistry& windows);
