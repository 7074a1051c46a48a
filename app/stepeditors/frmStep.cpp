/*
 * Builds the dialog for one step and keeps it in step with a NormalStepForm that it holds by
 * reference. Edits flow from widget signals into the form's fields and setters, and Push carries
 * the form's values, enabled flags and selected page back to the widgets. Most handlers only store
 * a value, while mode, signal type and recording option also call Push so the rest of the dialog
 * follows. The pages have to exist before Push runs, because it uses their widgets without null
 * checks.
 */
#include "stepeditors/frmStep.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/CurrentUi.h"


using namespace stepui;

// Only a reference to the form is kept, and the handlers write through it, so the form must
// outlive the dialog. The shell gets Push as a callback to redraw the dialog. The order of the
// addTab calls fixes the page numbers that Push selects by: General is 0 and Control Outputs is 3.
frmStep::frmStep(NormalStepForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  tabOptions = StepDialogShell(this, form_, platform::ui(), "frmStep", NormalStepForm::kCaption, [this] { Push(); });
  setProperty("HelpContextID", NormalStepForm::kHelpContextId);
  tabOptions->addTab(GeneralPage(), "General");
  tabOptions->addTab(MeasurementsPage(), "Measurements");
  rows_ = new ExitRowsPage(form_.Rows, stepforms::QuantityTexts(true, form_.Units.temperatureUnit), this);
  tabOptions->addTab(Scrolled(rows_), "Termination");
  // The page gets pointers to the form's own three outputs, so it depends on the form's lifetime
  // as well.
  outputs_ = new OutputsPage({&form_.OutputA, &form_.OutputB, &form_.OutputC}, this);
  tabOptions->addTab(outputs_, "Control Outputs");
  // Comes last because Push uses rows_ and outputs_, and because the value labels have no text
  // until it has run.
  Push();
}

// Lays out the page on a grid where r is the running row. The last widget added to a row does the
// r++, so a new row must follow the same pattern or it lands on top of its neighbour.
QWidget* frmStep::GeneralPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  int r = 0;
  txtComment = Box(page, "txtComment", false);
  txtComment->setMaxLength(64);
  // QLineEdit sends textEdited for typing only, not for setText, so values written by code do not
  // come back through these handlers.
  connect(txtComment, &QLineEdit::textEdited, this, [this](const QString& t) { form_.Comment = S(t); });
  grid->addWidget(new QLabel("Comment :", page), r, 0);
  grid->addWidget(txtComment, r++, 1, 1, 3);

  cboMode = List({kControlModeTexts[0], kControlModeTexts[1], kControlModeTexts[2], kControlModeTexts[3]}, page,
                 "cboMode");
  // QComboBox sends activated only when the user picks an entry, so selecting an index from code
  // does not re-enter this handler. Push follows so that labels, enabled flags and the picture are
  // read again after the change.
  connect(cboMode, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    form_.SetMode(i);
    Push();
  });
  grid->addWidget(new QLabel("Mode :", page), r, 0);
  grid->addWidget(cboMode, r++, 1, 1, 3);

  cboSignal = List({kSignalTypeTexts[0], kSignalTypeTexts[1], kSignalTypeTexts[2], kSignalTypeTexts[3]}, page,
                   "cboSignal");
  connect(cboSignal, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    form_.SetSignal(i);
    Push();
  });
  grid->addWidget(new QLabel("Signal type :", page), r, 0);
  grid->addWidget(cboSignal, r++, 1, 1, 3);

  txtDuration = Box(page, "txtDuration");
  connect(txtDuration, &QLineEdit::textEdited, this, [this](const QString& t) { form_.DurationText = S(t); });
  cboDuration = List(form_.DurationItems(), page, "cboDuration");
  connect(cboDuration, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.SetDurationUnit(i); });
  grid->addWidget(new QLabel("Step duration :", page), r, 0);
  grid->addWidget(txtDuration, r, 1);
  grid->addWidget(cboDuration, r++, 2, 1, 2);

  static constexpr const char* kBoxes[5] = {"txtStart", "txtEnd", "txtAmplitude", "txtPeriod", "txtDwell"};
  imgSignalChosen = new QLabel(page);
  imgSignalChosen->setFrameShape(QFrame::Box);
  imgSignalChosen->setAlignment(Qt::AlignCenter);
  imgSignalChosen->setMinimumSize(72, 72);
  // Index v ties label, box and the form's ValueText, ValueLabel and ValueEnabled together, so the
  // order of kBoxes must match the form's. The handler captures v by value, since the loop
  // variable is gone when it runs.
  for (size_t v = 0; v < 5; ++v) {
    lblValue[v] = new QLabel(page);
    txtValue[v] = Box(page, kBoxes[v]);
    connect(txtValue[v], &QLineEdit::textEdited, this, [this, v](const QString& t) { form_.ValueText[v] = S(t); });
    grid->addWidget(lblValue[v], r, 0);
    grid->addWidget(txtValue[v], r++, 1);
  }
  // After the loop r is five past the first value row. Comment, mode, signal and duration take
  // rows 0 to 3 and the values 4 to 8, so r is 9 and the picture starts at row 4, beside all five.
  grid->addWidget(imgSignalChosen, r - 5, 2, 5, 2);

  cboVoltageRelAbs = List({kVoltageRelationshipTexts[0], kVoltageRelationshipTexts[1]}, page, "cboVoltageRelAbs");
  connect(cboVoltageRelAbs, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.VoltageRelAbs = i; });
  lblVoltageRelAbs = new QLabel("Voltage values are...", page);
  grid->addWidget(lblVoltageRelAbs, r, 0);
  grid->addWidget(cboVoltageRelAbs, r++, 1, 1, 3);

  txtMinVoltage = Box(page, "txtMinVoltage");
  connect(txtMinVoltage, &QLineEdit::textEdited, this, [this](const QString& t) { form_.MinVoltageText = S(t); });
  lblMinVoltage = new QLabel("Minimum discharge voltage :", page);
  grid->addWidget(lblMinVoltage, r, 0);
  grid->addWidget(txtMinVoltage, r++, 1);

  cboVRange = List(form_.VRangeItems, page, "cboVRange");
  connect(cboVRange, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.VRange = i; });
  grid->addWidget(new QLabel("Voltage range :", page), r, 0);
  grid->addWidget(cboVRange, r++, 1, 1, 3);
  cboIRange = List(form_.IRangeItems, page, "cboIRange");
  connect(cboIRange, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.IRange = i; });
  grid->addWidget(new QLabel("Current range :", page), r, 0);
  grid->addWidget(cboIRange, r++, 1, 1, 3);
  cboBandwidth = List({kBandwidthTexts[0], kBandwidthTexts[1], kBandwidthTexts[2], kBandwidthTexts[3],
                       kBandwidthTexts[4], kBandwidthTexts[5]},
                      page, "cboBandwidth");
  connect(cboBandwidth, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.Bandwidth = i; });
  grid->addWidget(new QLabel("Bandwidth :", page), r, 0);
  grid->addWidget(cboBandwidth, r++, 1, 1, 3);
  // The empty row after the last one takes the spare height, which keeps the controls together at
  // the top.
  grid->setRowStretch(r, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* frmStep::MeasurementsPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  int r = 0;
  grid->addWidget(new QLabel("Choose a measurement technique to use for this step...", page), r++, 0, 1, 3);
  std::tie(optNormal, optOnchange) = RecordingOptions(page);
  // One connection serves both buttons: choosing the other one unchecks this one and arrives here
  // with on false. That relies on the pair being exclusive.
  connect(optNormal, &QRadioButton::toggled, this, [this](bool on) {
    form_.SetNormalMode(on);
    Push();
  });
  // One list fills both cboNormal and cboMax, so NormalRate and MaxRate are indexes into the same
  // table.
  const std::vector<std::string> rates(std::begin(kSampleRateTexts), std::end(kSampleRateTexts));
  grid->addWidget(optNormal, r++, 0, 1, 3);
  cboNormal = List(rates, page, "cboNormal");
  connect(cboNormal, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.NormalRate = i; });
  grid->addWidget(new QLabel("Sample rate :", page), r, 0);
  grid->addWidget(cboNormal, r++, 1, 1, 2);
  grid->addWidget(optOnchange, r++, 0, 1, 3);
  txtChange = Box(page, "txtChange");
  connect(txtChange, &QLineEdit::textEdited, this, [this](const QString& t) { form_.ChangeText = S(t); });
  cboChangeUnit = List({kChangeUnitTexts[0], kChangeUnitTexts[1], kChangeUnitTexts[2], kChangeUnitTexts[3]}, page,
                       "cboChangeUnit");
  connect(cboChangeUnit, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.ChangeUnit = i; });
  grid->addWidget(new QLabel("Amount of change :", page), r, 0);
  grid->addWidget(txtChange, r, 1);
  grid->addWidget(cboChangeUnit, r++, 2);
  cboMax = List(rates, page, "cboMax");
  connect(cboMax, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.MaxRate = i; });
  grid->addWidget(new QLabel("Maximum rate :", page), r, 0);
  grid->addWidget(cboMax, r++, 1, 1, 2);
  cboBackground = List(std::vector<std::string>(std::begin(kBackgroundRateTexts), std::end(kBackgroundRateTexts)),
                       page, "cboBackground");
  connect(cboBackground, qOverload<int>(&QComboBox::activated), this, [this](int i) { form_.BackgroundRate = i; });
  grid->addWidget(new QLabel("Minimum rate :", page), r, 0);
  grid->addWidget(cboBackground, r++, 1, 1, 2);
  grid->setRowStretch(r, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

// Reads everything from the form and stores nothing itself, so it can be called after any change
// to the form.
void frmStep::Push() {
  const NormalStepForm& f = form_;
  ShowText(txtComment, f.Comment);
  ShowList(cboMode, f.Mode());
  ShowList(cboSignal, f.Signal());
  cboSignal->setEnabled(f.SignalEnabled);
  // The items go along with the index here and for the two range lists, because the form supplies
  // them and they can differ from those the list was built with.
  ShowList(cboDuration, f.DurationItems(), f.DurationUnit());
  ShowText(txtDuration, f.DurationText);
  for (size_t v = 0; v < 5; ++v) {
    ShowText(txtValue[v], f.ValueText[v]);
    lblValue[v]->setText(Q(f.ValueLabel(static_cast<int>(v))));
    lblValue[v]->setEnabled(f.ValueEnabled[v]);
    txtValue[v]->setEnabled(f.ValueEnabled[v]);
    ShowYellow(txtValue[v], f.Yellow);
  }
  static constexpr const char* kPictures[4] = {"constant", "ramp", "square", "triang"};
  // kPictures is indexed by signal type, so index 2 shows "square". An index outside 0 to 3, such
  // as no selection, clears the picture instead of reading past the table.
  imgSignalChosen->setPixmap(f.Signal() >= 0 && f.Signal() < 4 ? StepPicture(kPictures[f.Signal()]).pixmap(64, 64)
                                                               : QPixmap());
  ShowList(cboVoltageRelAbs, f.VoltageRelAbs);
  cboVoltageRelAbs->setEnabled(f.VoltageRelAbsEnabled);
  lblVoltageRelAbs->setEnabled(f.VoltageRelAbsEnabled);
  ShowText(txtMinVoltage, f.MinVoltageText);
  txtMinVoltage->setEnabled(f.MinVoltageEnabled);
  lblMinVoltage->setEnabled(f.MinVoltageEnabled);
  ShowList(cboVRange, f.VRangeItems, f.VRange);
  ShowList(cboIRange, f.IRangeItems, f.IRange);
  cboVRange->setEnabled(f.RangesEnabled);
  cboIRange->setEnabled(f.RangesEnabled);
  ShowList(cboBandwidth, f.Bandwidth);
  {
    // Unlike activated, toggled is also sent for changes made by code. Without the blockers
    // setChecked would call SetNormalMode and then Push again from inside Push. They end with this
    // scope, so later clicks are heard.
    QSignalBlocker a(optNormal), b(optOnchange);
    (f.NormalMode() ? optNormal : optOnchange)->setChecked(true);
  }
  ShowList(cboNormal, f.NormalRate);
  cboNormal->setEnabled(f.NormalMode());
  ShowText(txtChange, f.ChangeText);
  ShowList(cboChangeUnit, f.ChangeUnit);
  ShowList(cboMax, f.MaxRate);
  ShowList(cboBackground, f.BackgroundRate);
  for (QWidget* w : std::initializer_list<QWidget*>{txtChange, cboChangeUnit, cboMax, cboBackground})
    w->setEnabled(f.ChangeControlsEnabled());
  // The five value boxes are not in this list because the loop above has already marked them.
  for (QWidget* w : std::initializer_list<QWidget*>{txtDuration, txtMinVoltage, txtChange, cboVRange, cboIRange,
                                                    cboBackground, cboMax})
    ShowYellow(w, f.Yellow);
  rows_->Push(f.Yellow);
  outputs_->Push();
  {
    // setCurrentIndex sends currentChanged when the page differs; blocking it keeps this from
    // looking like a page change by the user.
    QSignalBlocker block(tabOptions);
    tabOptions->setCurrentIndex(f.SelectedTab);
  }
}
