#pragma once
// The channel settings dialog: which schedule a main channel runs and how
// often, the cell's weight, volume and capacity, and its ground connection,
// on three tabs. OK closes only when the entries pass the checks.
#include <QDialog>

#include "experimenteditor/ExpChannel.h"
#include "experimenteditor/ExperimentEditorWindowsContext.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

class frmChannelSetup : public QDialog {
  Q_OBJECT
 public:
  // The entries are read in `cx`'s units; Browse files a schedule in its
  // editor's project; New Schedule opens the editor `windows` offers.
  frmChannelSetup(const expedit::ChannelSetup& setup, const ExperimentEditorWindowsContext& cx,
                  app::WindowRegistry& windows, QWidget* parent = nullptr);

  // The fields as the user left them (normalised by a refused OK).
  expedit::ChannelSetup Setup() const;
  bool OkPressed() const { return okPressed_; }

  void btnOK_Click();
  void btnCancel_Click();
  void btnBrowse_Click();
  // Closes the dialog as Cancel would and opens an empty schedule editor.
  void btnNewSched_Click();
  // Ctrl+Tab: the next tab, wrapping from the last to the first.
  void SelectNextTab();

  QTabWidget* tabOptions = nullptr;
  QRadioButton* optNotUsed = nullptr;
  QRadioButton* optSingle = nullptr;
  QComboBox* cboSched = nullptr;
  QPushButton* btnBrowse = nullptr;
  QPushButton* btnNewSched = nullptr;
  QCheckBox* chkRepeat = nullptr;
  QLabel* lblRepeat = nullptr;
  QLineEdit* txtRepetitions = nullptr;
  QLabel* lblRepeatTimes = nullptr;
  QLineEdit* txtWeight = nullptr;
  QLineEdit* txtVolume = nullptr;
  QLineEdit* txtCapacity = nullptr;
  QComboBox* cboWeGrounded = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The dialog's parts, built in turn by the constructor.
  QWidget* ScheduleTab(const std::vector<std::string>& schedules);
  QWidget* CellTab();
  QWidget* OtherTab();
  QVBoxLayout* SideButtons();
  void ConnectControls();
  void ShowEntries(const expedit::ChannelForm& entries);
  ExperimentEditorWindowsContext cx_;
  app::WindowRegistry& windows_;
  std::vector<std::string> schedules_;
  bool okPressed_ = false;
};
