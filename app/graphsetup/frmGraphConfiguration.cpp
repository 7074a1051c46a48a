#include "graphsetup/frmGraphConfiguration.h"

#include "graph/frmGraphTraceStyle.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/ErrorReport.h"
#include "platform/qt/Pictures.h"

using graphsetup::Axis;
using graphsetup::Page;

namespace {

constexpr int kTwipsPerPixel = 15;
int Twips(int twips) { return twips / kTwipsPerPixel; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

void SetText(QLineEdit* e, const std::string& s) {
  if (e->text() != Q(s)) e->setText(Q(s));
}

void SetCombo(QComboBox* c, const std::vector<std::string>& items, const std::string& current) {
  QStringList l;
  for (const auto& i : items) l << Q(i);
  if (!current.empty() && !l.contains(Q(current))) l << Q(current);
  QStringList now;
  for (int i = 0; i < c->count(); ++i) now << c->itemText(i);
  if (now != l) {
    c->clear();
    c->addItems(l);
  }
  c->setCurrentIndex(current.empty() ? -1 : static_cast<int>(l.indexOf(Q(current))));
}

void PaintPanel(QPushButton* b, int32_t colour) {
  const QColor back(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  const int32_t cap = graphsetup::PanelCaptionColour(colour);
  const QColor text(cap & 0xFF, (cap >> 8) & 0xFF, (cap >> 16) & 0xFF);
  QPalette p = b->palette();
  p.setColor(QPalette::Button, back);
  p.setColor(QPalette::ButtonText, text);
  b->setPalette(p);
  b->setAutoFillBackground(true);
  b->setFlat(true);
}

}  // namespace

template <class F>
void frmGraphConfiguration::Handle(const char* procedure, F&& f) {
  if (refreshing_) return;
  platform::Guard("frmGraphConfiguration", procedure, [&] { f(); });
  Refresh();
}

frmGraphConfiguration::frmGraphConfiguration(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Graph Configuration");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* outer = new QHBoxLayout(this);
  tabGraphConfiguration = new QTabWidget(this);
  tabGraphConfiguration->setMinimumSize(Twips(8835), Twips(6135));
  tabGraphConfiguration->addTab(BuildPlotTypePage(), "Plot Type");
  tabGraphConfiguration->addTab(BuildTracePage(), "Trace Setup");
  tabGraphConfiguration->addTab(BuildAxisPage(Axis::X), "X Axis");
  tabGraphConfiguration->addTab(BuildAxisPage(Axis::Y), "Y Axis");
  tabGraphConfiguration->addTab(BuildAxisPage(Axis::Y2), "Y2 Axis");
  tabGraphConfiguration->addTab(BuildViewPage(), "View");
  outer->addWidget(tabGraphConfiguration, 1);
  auto* buttons = new QVBoxLayout;
  btnOK = new QPushButton(platform::ProgramPicture("dialog-ok"), "OK", this);
  btnCancel = new QPushButton(platform::ProgramPicture("dialog-cancel"), "Cancel", this);
  btnLoad = new QPushButton(platform::ProgramPicture("document-open"), "Load", this);
  btnSave = new QPushButton(platform::ProgramPicture("document-save"), "Save", this);
  for (auto* b : {btnOK, btnCancel, btnLoad, btnSave}) {
    b->setMinimumHeight(Twips(700));
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  btnOK->setDefault(true);
  buttons->addStretch();
  outer->addLayout(buttons);

  connect(tabGraphConfiguration, &QTabWidget::currentChanged, this, [this](int i) {
    Handle("tabGraphConfiguration_Click", [&] { model_.SelectPage(static_cast<Page>(i)); });
  });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    bool ok = false;
    Handle("btnOK_Click", [&] { ok = model_.Ok(); });
    if (ok) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    model_.Cancel();
    reject();
  });
  connect(btnLoad, &QPushButton::clicked, this, [this] { Handle("btnLoad_Click", [&] { model_.LoadFile(); }); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Handle("btnSave_Click", [&] { model_.SaveFile(); }); });
  model_.FillFileLists();
}

QWidget* frmGraphConfiguration::BuildPlotTypePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto option = [&](QGroupBox* box, QRadioButton*& opt, const char* caption, const char* text, int16_t type) {
    auto* row = new QHBoxLayout;
    opt = new QRadioButton(box);
    auto* words = new QLabel(QString("<b>%1</b><br>%2").arg(caption, text), box);
    row->addWidget(opt);
    row->addWidget(words, 1);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
    connect(opt, &QRadioButton::toggled, this, [this, type](bool on) {
      if (on) Handle("optPlotType_Click", [&] { model_.ChoosePlotType(type); });
    });
  };
  auto* dc = new QGroupBox("DC plot...", page);
  dc->setLayout(new QVBoxLayout);
  option(dc, optNormal, "Normal", "Simple plot such as voltage against time", 0);
  auto* imp = new QGroupBox("Impedance plots...", page);
  imp->setLayout(new QVBoxLayout);
  option(imp, optBode, "Bode", "Impedance parameters plotted against frequency", 1);
  option(imp, optComplexPlane, "Complex plane",
         "Real and imaginary impedance components plotted against each other", 2);
  v->addWidget(dc);
  v->addWidget(imp);
  v->addStretch();
  return page;
}

QWidget* frmGraphConfiguration::BuildTracePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* top = new QFormLayout;
  spnTraceSelector = new QSpinBox(page);
  spnTraceSelector->setRange(1, 8);
  spnTraceSelector->setWrapping(true);
  spnTraceSelector->setMaximumWidth(Twips(1200));
  top->addRow("Trace No.", spnTraceSelector);
  chkTraceEnabled = new QCheckBox("Enabled ?", page);
  chkY2 = new QCheckBox("Attach to Y2 axis?", page);
  top->addRow(chkTraceEnabled);
  top->addRow(chkY2);
  txtTraceLegendText = new QLineEdit(page);
  top->addRow("Legend text :", txtTraceLegendText);
  btnTraceStyles = new QPushButton(platform::ProgramPicture("preferences-desktop-color"), "Style...", page);
  top->addRow(btnTraceStyles);
  connect(btnTraceStyles, &QPushButton::clicked, this, [this] {
    Handle("btnTraceStyles_Click", [&] {
      frmGraphTraceStyle dialog(this);
      model_.EditShownTraceStyle(dialog);
    });
  });
  v->addLayout(top);

  auto* dcBox = new QGroupBox("Data file", page);
  auto* dcl = new QFormLayout(dcBox);
  cboSelected7350DataFilename = new QComboBox(dcBox);
  dcl->addRow("File :", cboSelected7350DataFilename);
  optDateTime = new QRadioButton("All data (10000 points max)", dcBox);
  optStep = new QRadioButton("Individual step...", dcBox);
  dcl->addRow(optDateTime);
  dcl->addRow(optStep);
  fra7350DataRange = dcBox;
  auto* fraBox = new QGroupBox("Impedance data file", page);
  auto* fl = new QFormLayout(fraBox);
  cboSelectedFraDataFilename = new QComboBox(fraBox);
  fl->addRow("File :", cboSelectedFraDataFilename);
  fraFRADataRange = fraBox;
  v->addWidget(dcBox);
  v->addWidget(fraBox);
  fraSources = new QGroupBox("Data source", page);
  auto* sl = new QFormLayout(fraSources);
  com7350UnitNumber = new QComboBox(fraSources);
  cboMain = new QComboBox(fraSources);
  optMainData = new QRadioButton("Main channel", fraSources);
  optAuxVData = new QRadioButton("Auxiliary voltage", fraSources);
  cboAuxV = new QComboBox(fraSources);
  com7350CycleNumber = new QComboBox(fraSources);
  com7350StepNumber = new QComboBox(fraSources);
  com7350StepRepeatNumber = new QComboBox(fraSources);
  sl->addRow("Unit :", com7350UnitNumber);
  sl->addRow("Channel :", cboMain);
  sl->addRow(optMainData);
  sl->addRow(optAuxVData, cboAuxV);
  sl->addRow("Schedule repeat :", com7350CycleNumber);
  sl->addRow("Step :", com7350StepNumber);
  sl->addRow("Step loop :", com7350StepRepeatNumber);
  v->addWidget(fraSources);
  v->addStretch();
  const std::pair<QComboBox*, void (graphsetup::GraphSetupModel::*)(int)> sourceLists[] = {
      {com7350UnitNumber, &graphsetup::GraphSetupModel::ChooseUnit},
      {cboMain, &graphsetup::GraphSetupModel::ChooseChannel},
      {cboAuxV, &graphsetup::GraphSetupModel::ChooseAuxSource},
      {com7350CycleNumber, &graphsetup::GraphSetupModel::ChooseCycle},
      {com7350StepNumber, &graphsetup::GraphSetupModel::ChooseStep},
      {com7350StepRepeatNumber, &graphsetup::GraphSetupModel::ChooseStepRepeat}};
  for (auto [list, choose] : sourceLists)
    connect(list, &QComboBox::activated, this,
            [this, choose](int i) { Handle("SourceList_Click", [&] { (model_.*choose)(i); }); });
  connect(optAuxVData, &QRadioButton::toggled, this,
          [this](bool on) { Handle("optAuxVData_Click", [&] { model_.SetChannelSource(on ? 1 : 0); }); });

  connect(spnTraceSelector, &QSpinBox::valueChanged, this,
          [this](int n) { Handle("spnTraceSelector_Change", [&] { model_.ShowTrace(n - 1); }); });
  connect(chkTraceEnabled, &QCheckBox::toggled, this,
          [this](bool on) { Handle("chkTraceEnabled_Click", [&] { model_.SetTraceEnabled(on); }); });
  connect(chkY2, &QCheckBox::toggled, this, [this](bool on) { Handle("chkY2_Click", [&] { model_.SetAttachY2(on); }); });
  connect(txtTraceLegendText, &QLineEdit::textEdited, this, [this](const QString& t) {
    Handle("txtTraceLegendText_Change", [&] { model_.SetLegendText(t.toStdString()); });
  });
  connect(cboSelected7350DataFilename, &QComboBox::textActivated, this, [this](const QString& t) {
    Handle("cboSelected7350DataFilename_Click", [&] { model_.SetDcFile(t.toStdString()); });
  });
  connect(cboSelectedFraDataFilename, &QComboBox::textActivated, this, [this](const QString& t) {
    Handle("cboSelectedFraDataFilename_Click", [&] { model_.SetFraFile(t.toStdString()); });
  });
  connect(optDateTime, &QRadioButton::toggled, this,
          [this](bool on) { Handle("optDateTime_Click", [&] { model_.SetAllData(on); }); });
  return page;
}

QWidget* frmGraphConfiguration::BuildAxisPage(Axis a) {
  auto* page = new QWidget;
  auto* f = new QFormLayout(page);
  AxisWidgets& w = axes[static_cast<size_t>(a)];
  w.list = new QComboBox(page);
  w.title = new QLineEdit(page);
  w.min = new QLineEdit(page);
  w.max = new QLineEdit(page);
  w.autoScale = new QCheckBox("Auto scale ?", page);
  w.linear = new QRadioButton("Linear :", page);
  w.log = new QRadioButton("Logarithmic :", page);
  w.minLabel = new QLabel("Min :", page);
  w.maxLabel = new QLabel("Max :", page);
  f->addRow("Type :", w.list);
  f->addRow("Label :", w.title);
  f->addRow(w.minLabel, w.min);
  f->addRow(w.maxLabel, w.max);
  f->addRow(w.autoScale);
  auto* scale = new QHBoxLayout;
  scale->addWidget(w.linear);
  scale->addWidget(w.log);
  scale->addStretch();
  f->addRow(scale);
  connect(w.list, &QComboBox::activated, this,
          [this, a](int i) { Handle("comAxisParameters_Click", [&] { model_.SelectAxisEntry(a, i); }); });
  connect(w.autoScale, &QCheckBox::toggled, this,
          [this, a](bool on) { Handle("chkAutoScale_Click", [&] { model_.SetAutoScale(a, on); }); });
  connect(w.log, &QRadioButton::toggled, this,
          [this, a](bool on) { Handle("optLog_Click", [&] { model_.SetScaleLog(a, on); }); });
  connect(w.title, &QLineEdit::textEdited, this,
          [this, a](const QString& t) { model_.AxisPage(a).title = t.toStdString(); });
  connect(w.min, &QLineEdit::textEdited, this,
          [this, a](const QString& t) { model_.AxisPage(a).minText = t.toStdString(); });
  connect(w.max, &QLineEdit::textEdited, this,
          [this, a](const QString& t) { model_.AxisPage(a).maxText = t.toStdString(); });
  return page;
}

QWidget* frmGraphConfiguration::BuildViewPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(new QLabel("Graph title :", page));
  txtGraphTitle = new QLineEdit(page);
  titleRow->addWidget(txtGraphTitle, 1);
  btnTitleHeaderFontSelect = new QPushButton(platform::ProgramPicture("preferences-desktop-font"), "Font...", page);
  titleRow->addWidget(btnTitleHeaderFontSelect);
  v->addLayout(titleRow);
  auto* row = new QHBoxLayout;
  auto* display = new QGroupBox("Display options...", page);
  auto* dl = new QVBoxLayout(display);
  chkGrid = new QCheckBox("Display grid", display);
  chkGridMinorDivisions = new QCheckBox("Grid minor divisions", display);
  chkDisplayMarkers = new QCheckBox("Display cursors", display);
  chkDisplayLegends = new QCheckBox("Display legends", display);
  for (auto* c : {chkGrid, chkGridMinorDivisions, chkDisplayMarkers, chkDisplayLegends}) dl->addWidget(c);
  auto* colours = new QGroupBox("Colours...", page);
  auto* cl = new QVBoxLayout(colours);
  const char* captions[] = {"Background", "Text and axes", "Cursor", "Grid"};
  for (size_t i = 0; i < colourPanels.size(); ++i) {
    colourPanels[i] = new QPushButton(captions[i], colours);
    cl->addWidget(colourPanels[i]);
    connect(colourPanels[i], &QPushButton::clicked, this, [this, i] {
      Handle("btnColour_Click", [&] { model_.PickColour(static_cast<graphsetup::ColourPanel>(i)); });
    });
  }
  row->addWidget(display);
  row->addWidget(colours);
  v->addLayout(row);
  auto* complex = new QGroupBox("Complex plane options...", page);
  auto* xl = new QVBoxLayout(complex);
  chkIsotropic = new QCheckBox("Isotropic scaling", complex);
  chkInvertY = new QCheckBox("Inverted Y axis", complex);
  xl->addWidget(chkIsotropic);
  xl->addWidget(chkInvertY);
  v->addWidget(complex);
  v->addStretch();

  connect(txtGraphTitle, &QLineEdit::textEdited, this,
          [this](const QString& t) { model_.ViewPage().graphTitle = t.toStdString(); });
  connect(btnTitleHeaderFontSelect, &QPushButton::clicked, this,
          [this] { Handle("btnTitleHeaderFontSelect_Click", [&] { model_.PickTitleFont(); }); });
  connect(chkGrid, &QCheckBox::toggled, this, [this](bool on) { Handle("chkGrid_Click", [&] { model_.SetGrid(on); }); });
  connect(chkGridMinorDivisions, &QCheckBox::toggled, this,
          [this](bool on) { Handle("chkGridMinorDivisions_Click", [&] { model_.SetGridMinor(on); }); });
  connect(chkDisplayMarkers, &QCheckBox::toggled, this,
          [this](bool on) { Handle("chkDisplayMarkers_Click", [&] { model_.SetMarkers(on); }); });
  connect(chkDisplayLegends, &QCheckBox::toggled, this,
          [this](bool on) { Handle("chkDisplayLegends_Click", [&] { model_.SetLegends(on); }); });
  connect(chkIsotropic, &QCheckBox::toggled, this,
          [this](bool on) { Handle("chkIsotropic_Click", [&] { model_.SetIsotropic(on); }); });
  connect(chkInvertY, &QCheckBox::toggled, this,
          [this](bool on) { Handle("chkInvertY_Click", [&] { model_.SetInvertY(on); }); });
  return page;
}

void frmGraphConfiguration::SetControls() {
  Handle("SetControls", [&] { model_.SetControls(); });
}

void frmGraphConfiguration::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::ControlModifier) {
    model_.NextPage();
    Refresh();
    return;
  }
  QDialog::keyPressEvent(e);
}

void frmGraphConfiguration::Refresh() {
  refreshing_ = true;
  const QSignalBlocker b0(tabGraphConfiguration);
  tabGraphConfiguration->setCurrentIndex(static_cast<int>(model_.SelectedPage()));
  const int16_t pt = model_.SelectedPlotType();
  optNormal->setChecked(pt == 0);
  optBode->setChecked(pt == 1);
  optComplexPlane->setChecked(pt == 2);

  const graphsetup::TraceControls& t = model_.TracePage();
  spnTraceSelector->setValue(t.shown + 1);
  chkTraceEnabled->setChecked(t.enabled);
  chkY2->setChecked(t.attachY2);
  chkY2->setEnabled(t.attachY2Enabled);
  SetText(txtTraceLegendText, t.legend);
  fra7350DataRange->setVisible(t.dcFrameVisible);
  fraFRADataRange->setVisible(!t.dcFrameVisible);
  SetCombo(cboSelected7350DataFilename, t.dcFiles, t.dcFile);
  SetCombo(cboSelectedFraDataFilename, t.fraFiles, t.fraFile);
  for (QWidget* w : {static_cast<QWidget*>(cboSelected7350DataFilename), static_cast<QWidget*>(cboSelectedFraDataFilename)})
    w->setEnabled(t.sourcesEnabled);
  optDateTime->setChecked(t.allData);
  optStep->setChecked(!t.allData);
  const graphsetup::SourceControls& src = model_.Sources();
  const std::pair<QComboBox*, const graphsetup::SourceList*> shown[] = {
      {com7350UnitNumber, &src.units},  {cboMain, &src.channels},          {cboAuxV, &src.auxSources},
      {com7350CycleNumber, &src.cycles}, {com7350StepNumber, &src.steps}, {com7350StepRepeatNumber, &src.stepRepeats}};
  for (auto [list, model] : shown) {
    list->clear();
    for (const auto& e : model->entries) list->addItem(Q(e.text), e.data);
    list->setCurrentIndex(model->selected);
  }
  fraSources->setEnabled(src.listsEnabled && t.sourcesEnabled);
  for (QComboBox* c : {com7350CycleNumber, com7350StepNumber, com7350StepRepeatNumber}) c->setEnabled(src.stepListsEnabled);
  optAuxVData->setEnabled(src.auxOptionEnabled);
  optAuxVData->setChecked(src.auxSelected);
  optMainData->setChecked(!src.auxSelected);
  cboAuxV->setEnabled(src.auxListEnabled);

  for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) {
    const graphsetup::AxisControls& m = model_.AxisPage(a);
    AxisWidgets& w = axes[static_cast<size_t>(a)];
    w.list->clear();
    for (const auto& e : m.entries) w.list->addItem(Q(e.text), e.code);
    w.list->setCurrentIndex(m.selected);
    w.list->setEnabled(m.pageEnabled);
    w.title->setEnabled(m.pageEnabled);
    SetText(w.title, m.title);
    SetText(w.min, m.minText);
    SetText(w.max, m.maxText);
    for (QWidget* x : {static_cast<QWidget*>(w.min), static_cast<QWidget*>(w.max), static_cast<QWidget*>(w.minLabel),
                       static_cast<QWidget*>(w.maxLabel)})
      x->setEnabled(m.limitsEnabled);
    w.min->setStyleSheet(m.minMarked ? "background-color: rgb(255,255,0)" : "");
    w.max->setStyleSheet(m.maxMarked ? "background-color: rgb(255,255,0)" : "");
    w.autoScale->setChecked(m.autoScale);
    w.autoScale->setEnabled(m.autoEnabled);
    w.log->setChecked(m.log);
    w.linear->setChecked(!m.log);
    w.log->setEnabled(m.scaleOptionsEnabled);
    w.linear->setEnabled(m.scaleOptionsEnabled);
  }

  const graphsetup::ViewControls& v = model_.ViewPage();
  SetText(txtGraphTitle, v.graphTitle);
  chkGrid->setChecked(v.grid);
  chkGridMinorDivisions->setChecked(v.gridMinor);
  chkGridMinorDivisions->setEnabled(v.gridMinorEnabled);
  chkDisplayMarkers->setChecked(v.markers);
  chkDisplayLegends->setChecked(v.legends);
  chkIsotropic->setChecked(v.isotropic);
  chkIsotropic->setEnabled(v.isotropicEnabled);
  chkInvertY->setChecked(v.invertY);
  chkInvertY->setEnabled(v.invertYEnabled);
  for (size_t i = 0; i < colourPanels.size(); ++i) PaintPanel(colourPanels[i], v.colours[i]);
  refreshing_ = false;
}
