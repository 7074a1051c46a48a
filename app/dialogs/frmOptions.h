#pragma once
// "Options": the one window in which the user edits the program-wide
// options. The controls are the working copy until OK; the rules they
// follow are the model's (OptionsForm.h).
#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "dialogs/DialogWindowsContext.h"
#include "dialogs/OptionsForm.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class frmOptions : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContextId = 20;
  explicit frmOptions(const DialogWindowsContext& cx, QWidget* parent = nullptr);
  ~frmOptions() override;

  QTabWidget* tabOptions = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnDefaults = nullptr;
  QPushButton* btnDataFolder = nullptr;
  QPushButton* btnDefaultGraphFile = nullptr;
  bool SuppressWarnings = false;

  // A control by its name ("chkCollapse", "cboScheme", "lblDrive", ...).
  QWidget* Control(const std::string& name) const;
  // The controls as the model's working copy.
  dialogs::OptionForm Form() const;

  void Form_Load();
  void btnOK_Click();
  void btnCancel_Click();
  void btnDefaults_Click();
  void btnDataFolder_Click();
  void btnDefaultGraphFile_Click();
  void cboScheme_Click();
  void ColourPanel_Click(const std::string& panel);

  // The mounted file systems the drive list offers.
  static std::vector<std::string> MountPoints();

  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildTab(int tab);
  // A tab's grid as its controls are added, row by row.
  struct TabRows {
    QWidget* page;
    QGridLayout* grid;
    int row = 0;
    QHBoxLayout* panelRow = nullptr;
  };
  QLabel* AddLabel(TabRows& t, const std::string& name, const char* text);
  void AddCheck(TabRows& t, const dialogs::OptionControl& c);
  void AddList(TabRows& t, const dialogs::OptionControl& c);
  void AddDrive(TabRows& t, const dialogs::OptionControl& c);
  void AddNumber(TabRows& t, const dialogs::OptionControl& c);
  void AddPath(TabRows& t, const dialogs::OptionControl& c);
  void AddColourPanel(TabRows& t, const dialogs::OptionControl& c);
  void Show(const dialogs::OptionForm& form);
  void SetPanelColour(QPushButton* panel, int32_t colour);
  void ApplyEnabling();
  void MasterToggled(const std::string& master);
  dialogs::OptionsContext Context() const;

  DialogWindowsContext cx_;
  std::map<std::string, QWidget*> controls_;
  std::map<std::string, int32_t> panelColours_;
  bool showing_ = false;
};
