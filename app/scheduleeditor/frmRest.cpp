/*
 * Ties the widgets of a three-page dialog to a RestStepForm held by reference. User input goes
 * straight into the form through signal handlers, and Push() copies the form's state back to the
 * widgets, including what is enabled, marked yellow and which tab is in front. The constructor
 * builds the pages first and then calls Push() once to fill them.
 */
#include "scheduleeditor/frmRest.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include "platform/CurrentUi.h"

using namespace stepui;

frmRest::frmRest(RestStepForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  // The shell receives Push() as a callback. It must not run before the constructor has made the
  // widgets, because Push() uses them without null checks.
  tabOptions = StepDialogShell(this, form_, platform::ui(), "frmRest", RestStepForm::kCaption, [this] { Push(); });
  setProperty("HelpContextID", RestStepForm::kHelpContextId);

  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  // `r` is the current grid row; the last widget placed in a row advances it. The comment takes
  // row 0, the duration row 2 and the minimum rate row 9, which leaves row 10 for the stretch.
  int r = 0;
  txtComment = Box(page, "txtComment", false);
  txtComment->setMaxLength(100);
  // textEdited fires for typing but not for setText, so refilling the box from code does not write
  // back into the form.
  connect(txtComment, &QLineEdit::textEdited, this, [this](const QString& t) { form_.Comment = S(t); });
  grid->addWidget(new QLabel("Comment :", page), r, 0);
  grid->addWidget(txtComment, r++, 1, 1, 2);
  grid->addWidget(new QLabel("Run this step for...", page), r++, 0, 1, 3);
  txtDuration = Box(page, "txtDuration");
  connect(txtDuration, &QLineEdit::textEdited, this, [this](const QString& t) { form_.DurationText = S(t); });
  cboDuration = List(std::vector<std::string>(std::begin(kDurationUnitTexts), std::end(kDurationUnitTexts)), page,
                     "cboDuration");
  // The form stores the list position, so the order of kDurationUnitTexts gives the number its
  // meaning. activated fires only for a choice by the user.
  connect(cboDuration, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.DurationUnit = i; });
  grid->addWidget(txtDuration, r, 1);
  grid->addWidget(cboDuration, r++, 2);
  grid->addWidget(new QLabel("Choose a measurement technique to use for this step...", page), r++, 0, 1, 3);
  std::tie(optNormal, optOnchange) = RecordingOptions(page);
  // One handler serves both options: choosing optOnchange switches optNormal off, which arrives
  // here as false. NormalMode then becomes false and Push() greys the sample rate list. Unlike the
  // signals above, toggled also fires for changes made in code.
  connect(optNormal, &QRadioButton::toggled, this, [this](bool on) {
    form_.NormalMode = on;
    Push();
  });
  // Shared by the sample rate and maximum rate lists, so the same index means the same rate in
  // both.
  const std::vector<std::string> rates(std::begin(kSampleRateTexts), std::end(kSampleRateTexts));
  grid->addWidget(optNormal, r++, 0, 1, 3);
  lblNormal = new QLabel("Voltage sample rate :", page);
  cboNormal = List(rates, page, "cboNormal");
  connect(cboNormal, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.NormalRate = i; });
  grid->addWidget(lblNormal, r, 0);
  grid->addWidget(cboNormal, r++, 1, 1, 2);
  grid->addWidget(optOnchange, r++, 0, 1, 3);
  lblChange = new QLabel("Amount of change :", page);
  txtChange = Box(page, "txtChange");
  connect(txtChange, &QLineEdit::textEdited, this, [this](const QString& t) { form_.ChangeText = S(t); });
  lblVunit = new QLabel("V", page);
  grid->addWidget(lblChange, r, 0);
  grid->addWidget(txtChange, r, 1);
  grid->addWidget(lblVunit, r++, 2);
  lblMax = new QLabel("Maximum rate :", page);
  cboMax = List(rates, page, "cboMax");
  connect(cboMax, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.MaxRate = i; });
  grid->addWidget(lblMax, r, 0);
  grid->addWidget(cboMax, r++, 1, 1, 2);
  lblBackground = new QLabel("Minimum rate :", page);
  cboBackground = List(std::vector<std::string>(std::begin(kBackgroundRateTexts), std::end(kBackgroundRateTexts)),
                       page, "cboBackground");
  connect(cboBackground, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.BackgroundRate = i; });
  grid->addWidget(lblBackground, r, 0);
  grid->addWidget(cboBackground, r++, 1, 1, 2);
  grid->setRowStretch(r, 1);
  grid->setColumnStretch(1, 1);

  // The order of the addTab calls fixes the indexes that SelectedTab refers to: 0 General, 1
  // Termination, 2 Control Outputs.
  tabOptions->addTab(page, "General");
  rows_ = new ExitRowsPage(form_.Rows, stepforms::QuantityTexts(true, form_.Units.temperatureUnit), this);
  tabOptions->addTab(Scrolled(rows_), "Termination");
  // The page gets pointers into the form, one more reason the form must outlive the dialog.
  outputs_ = new OutputsPage({&form_.OutputA, &form_.OutputB, &form_.OutputC}, this);
  tabOptions->addTab(outputs_, "Control Outputs");
  Push();
}

void frmRest::Push() {
  const RestStepForm& f = form_;
  ShowText(txtComment, f.Comment);
  ShowText(txtDuration, f.DurationText);
  ShowList(cboDuration, f.DurationUnit);
  {
    // Without the blockers setChecked could fire the toggled handler, which would start a second
    // Push() in the middle of this one.
    QSignalBlocker a(optNormal), b(optOnchange);
    (f.NormalMode ? optNormal : optOnchange)->setChecked(true);
  }
  ShowList(cboNormal, f.NormalRate);
  ShowText(txtChange, f.ChangeText);
  ShowList(cboMax, f.MaxRate);
  ShowList(cboBackground, f.BackgroundRate);
  lblNormal->setEnabled(f.NormalMode);
  cboNormal->setEnabled(f.NormalMode);
  // The form decides about this group through ChangeControlsEnabled(), while the sample rate above
  // follows NormalMode directly.
  for (QWidget* w : std::initializer_list<QWidget*>{lblChange, txtChange, lblVunit, lblMax, cboMax, lblBackground,
                                                    cboBackground})
    w->setEnabled(f.ChangeControlsEnabled());
  for (QWidget* w : std::initializer_list<QWidget*>{txtDuration, txtChange, cboMax, cboBackground})
    ShowYellow(w, f.Yellow);
  rows_->Push(f.Yellow);
  outputs_->Push();
  // Keeps a tab change made here from being announced as if the user had switched pages. Only the
  // tab widget's own signals are held back, so the page itself still changes.
  QSignalBlocker block(tabOptions);
  tabOptions->setCurrentIndex(f.SelectedTab);
}
