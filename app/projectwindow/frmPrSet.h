#pragma once
// The project settings dialog: a new project (the context's new-project
// flag set) or the
// open project's name and comment.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ProjectSettings.h"
#include "platform/qt/TextBox.h"
#include "ProjectWindowsContext.h"

class frmPrSet : public QDialog {
 public:
  explicit frmPrSet(const ProjectWindowsContext& cx, QWidget* parent = nullptr);

  QTabWidget* tabOptions = nullptr;
  QLineEdit* txtName = nullptr;
  platform::TextBox* txtComment = nullptr;
  QLineEdit* txtFilename = nullptr;
  QLineEdit* txtPath = nullptr;
  QPushButton* btnFilename = nullptr;
  QPushButton* btnPath = nullptr;
  QCheckBox* chkProjectDir = nullptr;
  QCheckBox* chkSubDirs = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  void btnOK_Click();

 private:
  projectwindow::ProjectSettingsInput Input() const;
  // The constructor's parts.
  QWidget* BuildGeneralTab();
  QWidget* BuildFilesTab();
  void ShowProject();
  void ConnectButtons();
  ProjectWindowsContext cx_;
  bool newProject_ = false;
};
