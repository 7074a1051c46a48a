#pragma once
// The experiment editor window: comment, data file, the hardware tree and
// the command buttons over an ExpEditor.
#include <QWidget>

#include "experimenteditor/ExpEditor.h"
#include "experimenteditor/ExpSafety.h"
#include "platform/Signal.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The user's decimal character and temperature unit as the program's
// session holds them at the moment of the call: what the editor's dialogs
// show and read numbers in.
expedit::UserUnits ProgramUserUnits();

class frmExp : public QWidget {
  Q_OBJECT
 public:
  // An editor of the program's hardware list and project.
  explicit frmExp(QWidget* parent = nullptr);
  frmExp(expedit::ExpEditorContext context, QWidget* parent);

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
  expedit::ExpEditor editor_;
  platform::Connection unsavedChanged_;  // the Close button follows the unsaved changes
  bool filling_ = false;
};

// A new editor window, in the main window's document area when there is one.
frmExp* NewExperimentEditor();
