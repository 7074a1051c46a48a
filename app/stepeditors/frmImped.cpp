/*
 * Builds the pages of the impedance step dialog and keeps their widgets in line with an
 * ImpedStepForm, which holds the values. Plain boxes and lists write each user edit straight into
 * a form field. Choices that bear on other controls go through a form setter, followed by Push,
 * which shows the whole form again. Push uses the widgets of all pages, so the constructor builds
 * them before its first call. The form is held by reference and must outlive the dialog.
 */
#include "stepeditors/frmImped.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include "platform/CurrentUi.h"

using namespace stepui;
using Measurement = ImpedStepForm::Measurement;
using Stimulus = ImpedStepForm::Stimulus;

namespace {
// The explicit group matters because the page holds several sets of radio buttons under one
// parent. Without groups Qt would treat them as a single exclusive set, and choosing "Cycles"
// would clear "Sweep frequency".
QRadioButton* Option(const char* caption, const char* name, QWidget* parent, QButtonGroup* group) {
  auto* b = new QRadioButton(caption, parent);
  b->setObjectName(name);
  group->addButton(b);
  return b;
}
// Sets a button from code without its toggled signal, whose handlers call Push and would re-enter
// it. Just b is blocked: a button that the group switches off in exchange still emits
// toggled(false).
void Check(QAbstractButton* b, bool on) {
  QSignalBlocker block(b);
  b->setChecked(on);
}
}  // namespace

frmImped::frmImped(ImpedStepForm& form, ImpedStepForm::HarmonicChooser chooser, QWidget* parent)
    : QDialog(parent), form_(form), chooser_(std::move(chooser)) {
  // The shell receives Push as a callback for showing the form again. The callback may run only
  // after the pages below exist, because the control pointers are null until then.
  tabOptions = StepDialogShell(this, form_, platform::ui(), "frmImped", ImpedStepForm::kCaption, [this] { Push(); });
  setProperty("HelpContextID", ImpedStepForm::kHelpContextId);
  // The order of the addTab calls fixes the page numbers 0 to 3 that Push takes from SelectedTab,
  // so moving a page changes what a failed check brings forward.
  tabOptions->addTab(DcPage(), "DC Setup");
  tabOptions->addTab(FraPage(), "FRA Setup");
  rows_ = new ExitRowsPage(form_.Rows, stepforms::QuantityTexts(false, form_.Units.temperatureUnit), this);
  tabOptions->addTab(Scrolled(rows_), "Termination");
  // The outputs page works on the form's own three outputs through these pointers, not on copies
  // held by the dialog.
  outputs_ = new OutputsPage({&form_.OutputA, &form_.OutputB, &form_.OutputC}, this);
  tabOptions->addTab(outputs_, "Control Outputs");
  Push();
}

// The counter r is the current grid row; the last widget placed in a row advances it.
QWidget* frmImped::DcPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  int r = 0;
  // textEdited fires when the user types but not on setText, so Push can fill a box without the
  // text coming back as an edit. The inner lambda copies the member pointer, as it outlives this
  // function.
  auto text = [this](QLineEdit* box, std::string ImpedStepForm::*field) {
    connect(box, &QLineEdit::textEdited, this, [this, field](const QString& t) { form_.*field = S(t); });
  };
  // activated likewise reports a choice by the user and not a position set from code.
  auto list = [this](QComboBox* box, int ImpedStepForm::*field) {
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, field](int i) { form_.*field = i; });
  };
  txtComment = Box(page, "txtComment", false);
  txtComment->setMaxLength(100);
  text(txtComment, &ImpedStepForm::Comment);
  grid->addWidget(new QLabel("Comment :", page), r, 0);
  grid->addWidget(txtComment, r++, 1, 1, 2);
  cboMode = List({"Voltage control", "Current control"}, page, "cboMode");
  // The mode is set through the form instead of being written to a field, and Push then shows what
  // the form makes of it, such as the units beside the DC and AC levels.
  connect(cboMode, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    form_.SetMode(i);
    Push();
  });
  grid->addWidget(new QLabel("Mode :", page), r, 0);
  grid->addWidget(cboMode, r++, 1, 1, 2);
  txtDcLevel = Box(page, "txtDcLevel");
  text(txtDcLevel, &ImpedStepForm::DcLevelText);
  // Created empty; Push supplies the text, as the unit comes from the form.
  lblDcLevelUnit = new QLabel(page);
  grid->addWidget(new QLabel("DC Level :", page), r, 0);
  grid->addWidget(txtDcLevel, r, 1);
  grid->addWidget(lblDcLevelUnit, r++, 2);
  lblVoltageRelAbs = new QLabel("Voltage values are...", page);
  cboVoltageRelAbs = List({kVoltageRelationshipTexts[0], kVoltageRelationshipTexts[1]}, page, "cboVoltageRelAbs");
  list(cboVoltageRelAbs, &ImpedStepForm::VoltageRelAbs);
  grid->addWidget(lblVoltageRelAbs, r, 0);
  grid->addWidget(cboVoltageRelAbs, r++, 1, 1, 2);
  cboRate = List(std::vector<std::string>(std::begin(kSampleRateTexts), std::end(kSampleRateTexts)), page, "cboRate");
  list(cboRate, &ImpedStepForm::Rate);
  grid->addWidget(new QLabel("Measurement rate :", page), r, 0);
  grid->addWidget(cboRate, r++, 1, 1, 2);
  // The items come from the form, and Push hands them over again together with the position, so
  // the list can follow a change in them.
  cboVRange = List(form_.VRangeItems, page, "cboVRange");
  list(cboVRange, &ImpedStepForm::VRange);
  grid->addWidget(new QLabel("Voltage range :", page), r, 0);
  grid->addWidget(cboVRange, r++, 1, 1, 2);
  cboIRange = List(form_.IRangeItems, page, "cboIRange");
  list(cboIRange, &ImpedStepForm::IRange);
  grid->addWidget(new QLabel("Current range :", page), r, 0);
  grid->addWidget(cboIRange, r++, 1, 1, 2);
  cboBandwidth = List(std::vector<std::string>(std::begin(kBandwidthTexts), std::end(kBandwidthTexts)), page,
                      "cboBandwidth");
  list(cboBandwidth, &ImpedStepForm::Bandwidth);
  grid->addWidget(new QLabel("Bandwidth :", page), r, 0);
  grid->addWidget(cboBandwidth, r++, 1, 1, 2);
  // The empty row after the last one takes the spare height, which keeps the rows above together
  // at the top.
  grid->setRowStretch(r, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

// Stores the raw text at each keystroke without parsing it, so a half-typed number such as "1e"
// can stand in the form until it is checked. Push is not called, so no other control changes.
void frmImped::BindText(QLineEdit* box, std::string ImpedStepForm::*field) {
  connect(box, &QLineEdit::textEdited, this, [this, field](const QString& t) { form_.*field = S(t); });
}

// Stores the 0-based position, so picking the third entry puts 2 into the field.
void frmImped::BindList(QComboBox* box, int ImpedStepForm::*field) {
  connect(box, qOverload<int>(&QComboBox::activated), this, [this, field](int i) { form_.*field = i; });
}

// The helpers share r by reference, so the order of the calls is the order on the page. Both
// frames are built once, and Push shows one of them depending on the measurement mode.
QWidget* frmImped::FraPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  int r = 0;
  FraSettingRows(page, grid, r);
  FraModeRows(page, grid, r);
  grid->addWidget(FraSweepFrame(page), r++, 0, 1, 4);
  grid->addWidget(FraSpectralFrame(page), r++, 0, 1, 4);
  grid->setRowStretch(r, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

void frmImped::FraSettingRows(QWidget* page, QGridLayout* grid, int& r) {
  cboIntegrationMode = List(form_.IntegrationItems, page, "cboIntegrationMode");
  // Goes through the setter and Push because the period's label and the list's own items are read
  // from the form again.
  connect(cboIntegrationMode, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    form_.SetIntegrationMode(i);
    Push();
  });
  grid->addWidget(new QLabel("Auto integration mode :", page), r, 0);
  grid->addWidget(cboIntegrationMode, r++, 1, 1, 3);
  lblIntegrationPeriod = new QLabel(page);
  txtIntegrationPeriod = Box(page, "txtIntegrationPeriod");
  BindText(txtIntegrationPeriod, &ImpedStepForm::IntegrationPeriodText);
  auto* units = new QButtonGroup(page);
  optSeconds = Option("Seconds", "optSeconds", page, units);
  optCycles = Option("Cycles", "optCycles", page, units);
  // One connection serves both buttons: choosing Cycles makes the group switch Seconds off, which
  // arrives here as false. For that reason this handler, unlike those of the other radio buttons,
  // acts on both states.
  connect(optSeconds, &QRadioButton::toggled, this, [this](bool on) {
    form_.SetSeconds(on);
    Push();
  });
  grid->addWidget(lblIntegrationPeriod, r, 0);
  grid->addWidget(txtIntegrationPeriod, r, 1);
  grid->addWidget(optSeconds, r, 2);
  grid->addWidget(optCycles, r++, 3);
  txtPreMeasurementDelay = Box(page, "txtPreMeasurementDelay");
  BindText(txtPreMeasurementDelay, &ImpedStepForm::PreDelayText);
  grid->addWidget(new QLabel("Pre-measurement delay :", page), r, 0);
  grid->addWidget(txtPreMeasurementDelay, r, 1);
  grid->addWidget(new QLabel("secs", page), r++, 2);
  cboAux = List({kChannelSelectionTexts[0], kChannelSelectionTexts[1]}, page, "cboAux");
  BindList(cboAux, &ImpedStepForm::Aux);
  grid->addWidget(new QLabel("Channel selection :", page), r, 0);
  grid->addWidget(cboAux, r++, 1, 1, 3);
  txtACLevel = Box(page, "txtACLevel");
  BindText(txtACLevel, &ImpedStepForm::AcLevelText);
  lblAcLevelUnit = new QLabel(page);
  grid->addWidget(new QLabel("AC Level :", page), r, 0);
  grid->addWidget(txtACLevel, r, 1);
  grid->addWidget(lblAcLevelUnit, r++, 2, 1, 2);
  // The two range lists and their labels sit in one container so that Push can hide them with a
  // single call when the form is set for GPIB.
  inputRanges = new QWidget(page);
  auto* ranges = new QGridLayout(inputRanges);
  ranges->setContentsMargins(0, 0, 0, 0);
  const std::vector<std::string> inputs(std::begin(kInputRangeTexts), std::end(kInputRangeTexts));
  cboMainInputRange = List(inputs, inputRanges, "cboMainInputRange");
  BindList(cboMainInputRange, &ImpedStepForm::MainInputRange);
  cboRefInputRange = List(inputs, inputRanges, "cboRefInputRange");
  BindList(cboRefInputRange, &ImpedStepForm::RefInputRange);
  ranges->addWidget(new QLabel("Main input range :", inputRanges), 0, 0);
  ranges->addWidget(cboMainInputRange, 0, 1);
  ranges->addWidget(new QLabel("Reference input range :", inputRanges), 1, 0);
  ranges->addWidget(cboRefInputRange, 1, 1);
  grid->addWidget(inputRanges, r++, 0, 1, 4);
}

// Ties each radio button to its Measurement value in one table, so a further mode needs an entry
// here and a Check in Push.
void frmImped::FraModeRows(QWidget* page, QGridLayout* grid, int& r) {
  grid->addWidget(new QLabel("Measurement mode :", page), r, 0);
  auto* modes = new QButtonGroup(page);
  optFixed = Option("Single frequency", "optFixed", page, modes);
  optSweep = Option("Sweep frequency", "optSweep", page, modes);
  optSpectral = Option("Multisine / FFT", "optSpectral", page, modes);
  const std::pair<QRadioButton*, Measurement> modeButtons[3] = {
      {optFixed, Measurement::Fixed}, {optSweep, Measurement::Sweep}, {optSpectral, Measurement::Spectral}};
  for (auto [button, m] : modeButtons) {
    grid->addWidget(button, r++, 1, 1, 3);
    // The copy m = m is needed because C++17 does not let a lambda capture a structured binding
    // directly.
    connect(button, &QRadioButton::toggled, this, [this, m = m](bool on) {
      // A change of mode emits twice, off for the old button and on for the new one. Ignoring the
      // off signal keeps the old button from setting its mode again, also when Push moves the
      // choice.
      if (!on) return;
      form_.SetMeasurement(m);
      Push();
    });
  }
}

// Serves both single frequency and sweep: for a single frequency Push hides the end box and the
// logarithmic tick and leaves the start box in use.
QWidget* frmImped::FraSweepFrame(QWidget* page) {
  fraNormal = new QWidget(page);
  auto* normal = new QGridLayout(fraNormal);
  normal->setContentsMargins(0, 0, 0, 0);
  lblPoints = new QLabel(fraNormal);
  txtNumFreqPoints = Box(fraNormal, "txtNumFreqPoints");
  BindText(txtNumFreqPoints, &ImpedStepForm::NumPointsText);
  chkLogSweep = new QCheckBox("Logarithmic sweep", fraNormal);
  chkLogSweep->setObjectName("chkLogSweep");
  // toggled also fires when code changes the tick, so Push sets this box through Check.
  connect(chkLogSweep, &QCheckBox::toggled, this, [this](bool on) {
    form_.SetLogSweep(on);
    Push();
  });
  normal->addWidget(lblPoints, 0, 0);
  normal->addWidget(txtNumFreqPoints, 0, 1);
  normal->addWidget(chkLogSweep, 0, 2, 1, 2);
  txtFreqStart = Box(fraNormal, "txtFreqStart");
  BindText(txtFreqStart, &ImpedStepForm::FreqStartText);
  lblFreqTo = new QLabel(fraNormal);
  txtFreqEnd = Box(fraNormal, "txtFreqEnd");
  BindText(txtFreqEnd, &ImpedStepForm::FreqEndText);
  normal->addWidget(new QLabel("Frequency :", fraNormal), 1, 0);
  normal->addWidget(txtFreqStart, 1, 1);
  normal->addWidget(lblFreqTo, 1, 2);
  normal->addWidget(txtFreqEnd, 1, 3);
  normal->addWidget(new QLabel("Hz", fraNormal), 1, 4);
  return fraNormal;
}

QWidget* frmImped::FraSpectralFrame(QWidget* page) {
  fraSpectral = new QWidget(page);
  auto* spectral = new QGridLayout(fraSpectral);
  spectral->setContentsMargins(0, 0, 0, 0);
  cboNumDecades = List({"1", "2", "3", "4", "5", "6", "7", "8", "9"}, fraSpectral, "cboNumDecades");
  // The field receives the list position, not the number shown: choosing "3" stores 2.
  BindList(cboNumDecades, &ImpedStepForm::NumDecades);
  spectral->addWidget(new QLabel("Number of decades :", fraSpectral), 0, 0);
  spectral->addWidget(cboNumDecades, 0, 1);
  txtMinFreq = Box(fraSpectral, "txtMinFreq");
  BindText(txtMinFreq, &ImpedStepForm::MinFreqText);
  spectral->addWidget(new QLabel("Minimum frequency :", fraSpectral), 1, 0);
  spectral->addWidget(txtMinFreq, 1, 1);
  spectral->addWidget(new QLabel("Hz", fraSpectral), 1, 2);
  auto* stimuli = new QButtonGroup(fraSpectral);
  optAll = Option("All", "optAll", fraSpectral, stimuli);
  optCustom = Option("Custom list", "optCustom", fraSpectral, stimuli);
  // As with the measurement modes, the button being switched off is ignored, so one choice calls
  // SetStimulus once.
  connect(optAll, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    form_.SetStimulus(Stimulus::All);
    Push();
  });
  connect(optCustom, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    form_.SetStimulus(Stimulus::Custom);
    Push();
  });
  btnFreqSelect = new QToolButton(fraSpectral);
  btnFreqSelect->setObjectName("btnFreqSelect");
  btnFreqSelect->setText("Select");
  connect(btnFreqSelect, &QToolButton::clicked, this, [this] {
    // The dialog can be made without a chooser; a click then merely shows the form again. With
    // one, the form runs it and takes the result before Push displays it.
    if (chooser_) form_.SelectHarmonics(chooser_);
    Push();
  });
  spectral->addWidget(new QLabel("Stimuated frequencies :", fraSpectral), 2, 0);
  spectral->addWidget(optAll, 2, 1);
  spectral->addWidget(optCustom, 2, 2);
  spectral->addWidget(btnFreqSelect, 2, 3);
  return fraSpectral;
}

// Copies one way, from form to widgets, and reads the form through a const reference. It can be
// called at any time after construction, and a new control needs its line here or it will not
// follow the form.
void frmImped::Push() {
  const ImpedStepForm& f = form_;
  ShowText(txtComment, f.Comment);
  ShowList(cboMode, f.Mode());
  ShowText(txtDcLevel, f.DcLevelText);
  lblDcLevelUnit->setText(Q(f.DcLevelUnit()));
  lblAcLevelUnit->setText(Q(f.AcLevelUnit()));
  ShowList(cboVoltageRelAbs, f.VoltageRelAbs);
  cboVoltageRelAbs->setEnabled(f.VoltageRelAbsEnabled);
  lblVoltageRelAbs->setEnabled(f.VoltageRelAbsEnabled);
  ShowList(cboRate, f.Rate);
  ShowList(cboVRange, f.VRangeItems, f.VRange);
  ShowList(cboIRange, f.IRangeItems, f.IRange);
  ShowList(cboBandwidth, f.Bandwidth);
  ShowList(cboIntegrationMode, f.IntegrationItems, f.IntegrationMode());
  lblIntegrationPeriod->setText(Q(f.IntegrationLabel()));
  ShowText(txtIntegrationPeriod, f.IntegrationPeriodText);
  // Checking the wanted button is enough, since the exclusive group clears the other.
  Check(f.Seconds() ? optSeconds : optCycles, true);
  ShowText(txtPreMeasurementDelay, f.PreDelayText);
  ShowList(cboAux, f.Aux);
  ShowText(txtACLevel, f.AcLevelText);
  ShowList(cboMainInputRange, f.MainInputRange);
  ShowList(cboRefInputRange, f.RefInputRange);
  // With GPIB the input ranges and the multisine choice are hidden, not removed, so their widgets
  // still exist and can be filled as usual.
  inputRanges->setVisible(!f.Gpib);
  optSpectral->setVisible(!f.Gpib);
  const Measurement m = f.MeasurementMode();
  // In an exclusive group Qt ignores setChecked(false) on the button that is on. The call with
  // true does the work and makes the group release the previous button, so the order of these
  // three lines does not matter.
  Check(optFixed, m == Measurement::Fixed);
  Check(optSweep, m == Measurement::Sweep);
  Check(optSpectral, m == Measurement::Spectral);
  fraNormal->setVisible(m != Measurement::Spectral);
  fraSpectral->setVisible(m == Measurement::Spectral);
  lblPoints->setText(Q(f.PointsLabel()));
  ShowText(txtNumFreqPoints, f.NumPointsText);
  txtNumFreqPoints->setEnabled(f.NumPointsEnabled);
  Check(chkLogSweep, f.LogSweep());
  chkLogSweep->setVisible(m != Measurement::Fixed);
  chkLogSweep->setEnabled(f.LogSweepEnabled);
  ShowText(txtFreqStart, f.FreqStartText);
  txtFreqStart->setEnabled(f.FreqStartEnabled);
  lblFreqTo->setText(m == Measurement::Fixed ? "Hz" : "to");
  ShowText(txtFreqEnd, f.FreqEndText);
  txtFreqEnd->setVisible(m != Measurement::Fixed);
  txtFreqEnd->setEnabled(f.FreqEndEnabled);
  ShowList(cboNumDecades, f.NumDecades);
  ShowText(txtMinFreq, f.MinFreqText);
  txtMinFreq->setEnabled(f.MinFreqEnabled);
  Check(optAll, f.Stimulated() == Stimulus::All);
  Check(optCustom, f.Stimulated() == Stimulus::Custom);
  btnFreqSelect->setEnabled(f.SelectEnabled);
  // All these boxes are passed, not just the faulty ones, together with the form's full set of
  // names. The termination rows receive the same set through their own Push.
  for (QWidget* w : std::initializer_list<QWidget*>{txtDcLevel, txtIntegrationPeriod, txtPreMeasurementDelay,
                                                    txtACLevel, txtNumFreqPoints, txtFreqStart, txtFreqEnd,
                                                    txtMinFreq})
    ShowYellow(w, f.Yellow);
  rows_->Push(f.Yellow);
  outputs_->Push();
  // Blocks the tab widget's currentChanged signal while the page is set from code; the page itself
  // still changes. After a failed check, SelectedTab names the page with the fault.
  QSignalBlocker block(tabOptions);
  tabOptions->setCurrentIndex(f.SelectedTab);
}
