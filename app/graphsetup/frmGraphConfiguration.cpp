/*
 * Builds the graph set-up dialog from Qt widgets and keeps it in step with a GraphSetupModel,
 * which holds the settings and decides what each choice does. The constructor builds the pages and
 * connects their signals. Most signals pass through Handle, which makes one model call and then
 * has Refresh copy the whole model back to the widgets. The flag refreshing_ tells signals raised
 * by that copying from those of the user. Axis labels, axis limits and the graph title go straight
 * into the model as they are typed, with no redraw.
 */
#include "graphsetup/frmGraphConfiguration.h"

#include <algorithm>

#include "graph/GraphWindowCalls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFormLayout>
#include <QFrame>
#include <QStyle>
#include <QTabBar>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/ErrorReport.h"
#include "shared/DialogPaths.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "shared/WindowRegistry.h"

using graphsetup::Axis;
using graphsetup::Page;

namespace {

// Sizes are written in twips, 1440 to the inch, which at 96 pixels per inch makes 15 to a pixel.
// The division drops the remainder: 8835 gives 589 pixels and 700 gives 46.
constexpr int kTwipsPerPixel = 15;
int Twips(int twips) { return twips / kTwipsPerPixel; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

void SetText(QLineEdit* e, const std::string& s) {
  // setText moves the cursor to the end and clears the undo history. The legend is refreshed after
  // each keystroke, so setting an equal text again would disturb someone typing in the middle of
  // it.
  if (e->text() != Q(s)) e->setText(Q(s));
}

// A file list: each item shows its file as Linux writes a path and keeps
// the stored name as its data, which is what a choice hands the model.
void SetCombo(QComboBox* c, const std::vector<std::string>& items, const std::string& current) {
  QStringList l;
  for (const auto& i : items) l << Q(i);
  // A current file that the list lacks is added to the widget's items so that it can be shown. The
  // model's own list is not changed.
  if (!current.empty() && !l.contains(Q(current))) l << Q(current);
  QStringList now;
  // The comparison uses the stored names and not the shown ones. The items are rebuilt when a name
  // or the order differs, and an unchanged list is left as it is.
  for (int i = 0; i < c->count(); ++i) now << c->itemData(i).toString();
  if (now != l) {
    c->clear();
    for (const QString& stored : l) c->addItem(Q(ShownProjectEntry(stored.toStdString())), stored);
  }
  // With no current file the index is -1, which leaves the box blank instead of showing the first
  // file as if it were chosen.
  c->setCurrentIndex(current.empty() ? -1 : static_cast<int>(l.indexOf(Q(current))));
}

// The stored name of the file list's item that shows `shown`.
QString StoredName(const QComboBox* c, const QString& shown) {
  // The signal that leads here carries the shown text, so the item has to be found by it. If two
  // items show the same text the first one is taken, and a text that matches no item is used as
  // the name itself.
  const int i = c->findText(shown);
  const QVariant stored = i >= 0 ? c->itemData(i) : QVariant();
  return stored.isValid() ? stored.toString() : shown;
}

// A picture or caption that selects its plot type's option when clicked.
class OptionLabel : public QLabel {
 public:
  OptionLabel(QWidget* parent, QRadioButton* option) : QLabel(parent), option_(option) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QLabel::mouseReleaseEvent(e);
    // Selecting an option already selected runs nothing, as a click on it.
    if (rect().contains(e->position().toPoint()) && !option_->isChecked()) option_->setChecked(true);
  }

 private:
  // Not owned: the option and its labels are children of the same box, which deletes them.
  QRadioButton* option_;
};

// Every tab of the strip has the same width: the strip's width less a
// margin, shared by the tabs.
class EqualTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    // The width is worked out from the strip's design size, not its present one. With six tabs,
    // (8835 - 100) / 6 is 1455 twips, or 97 pixels. A tab whose text needs more keeps its own
    // width, and the count test avoids a division by zero.
    if (count() > 0) size.setWidth(std::max(size.width(), Twips((8835 - 100) / count())));
    return size;
  }
};

// Exists because setTabBar is a protected member of QTabWidget. The bar has to be put in before
// any tab is added, which the constructor ensures.
class EqualTabWidget : public QTabWidget {
 public:
  explicit EqualTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new EqualTabBar(this)); }
};

// A bold heading (larger on the Plot Type page) over a framed column of
// controls, added to `into`.
QFrame* HeadedGroup(QWidget* page, QBoxLayout* into, const char* heading, bool large) {
  auto* label = new QLabel(QString(large ? "<b><big>%1</big></b>" : "<b>%1</b>").arg(heading), page);
  auto* frame = new QFrame(page);
  frame->setFrameShape(QFrame::StyledPanel);
  // Callers add their controls through this layout, and BuildPlotTypePage casts it to QVBoxLayout,
  // so its type cannot change without changing that cast.
  frame->setLayout(new QVBoxLayout);
  into->addWidget(label);
  into->addWidget(frame);
  return frame;
}

void PaintPanel(QPushButton* b, int32_t colour) {
  // Colours are packed with red in the lowest byte, then green, then blue: 0x0000FF is pure red
  // and 0xFF0000 pure blue. QColor takes red first, hence the order of the shifts. The caption
  // colour below is unpacked in the same way.
  const QColor back(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  const int32_t cap = graphsetup::PanelCaptionColour(colour);
  const QColor text(cap & 0xFF, (cap >> 8) & 0xFF, (cap >> 16) & 0xFF);
  QPalette p = b->palette();
  p.setColor(QPalette::Button, back);
  p.setColor(QPalette::ButtonText, text);
  b->setPalette(p);
  b->setAutoFillBackground(true);
  // A raised panel that looks pressed in while the mouse holds it.
  b->setFlat(false);
}

}  // namespace

// Runs one user action under the error guard, with the procedure name passed along for it, and
// then redraws the dialog. The redraw shows what the model made of the input, so a choice it did
// not accept goes back to its former state. Setting a check box from Refresh sends the same
// toggled signal as a click; the early return stops that from calling the model and starting
// another Refresh inside the first.
template <class F>
void frmGraphConfiguration::Handle(const char* procedure, F&& f) {
  if (refreshing_) return;
  platform::Guard("frmGraphConfiguration", procedure, [&] { f(); });
  Refresh();
}

frmGraphConfiguration::frmGraphConfiguration(graphsetup::GraphSetupContext context, app::WindowRegistry& windows,
                                             QWidget* parent)
    : QDialog(parent), model_(context), windows_(windows) {
  setWindowTitle(graphsetup::kDialogCaption);
  setProperty("HelpContextID", graphsetup::kHelpContextId);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* outer = new QHBoxLayout(this);
  // A fixed dialog border: the dialog keeps the size its pages need.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  tabGraphConfiguration = new EqualTabWidget(this);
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
    // Push buttons in a dialog are auto-default, so Cancel, Load or Save would take the Enter key
    // while it had the focus. Turning this off leaves Enter with OK, which is made the default
    // below.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  btnOK->setDefault(true);
  buttons->addStretch();
  outer->addLayout(buttons);

  // Connected after all the tabs are in place. Adding the first tab changes the current index, and
  // a Refresh at that moment would reach widgets of pages not yet built.
  connect(tabGraphConfiguration, &QTabWidget::currentChanged, this, [this](int i) {
    // The tab's position is cast to a Page here and back again in Refresh, so the order of the
    // addTab calls must match the values of Page.
    Handle("tabGraphConfiguration_Click", [&] { model_.SelectPage(static_cast<Page>(i)); });
  });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // Stays false unless the model accepts the settings, so a refusal leaves the dialog open with
    // the refreshed pages. The dialog closes after Handle has finished, not from within the
    // action.
    bool ok = false;
    Handle("btnOK_Click", [&] { ok = model_.Ok(); });
    if (ok) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    // Goes to the model directly, since the dialog is closing and has nothing left to redraw.
    model_.Cancel();
    reject();
  });
  connect(btnLoad, &QPushButton::clicked, this, [this] { Handle("btnLoad_Click", [&] { model_.LoadFile(); }); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Handle("btnSave_Click", [&] { model_.SaveFile(); }); });
  // This fills the model's lists and not the widgets; they follow at the next Refresh, which a
  // call to SetControls brings about.
  model_.FillFileLists();
}

QWidget* frmGraphConfiguration::BuildPlotTypePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  // Adds one plot type as a row: the option, its picture, its caption and a description. The
  // widgets are handed back through references to the form's members. The picture and both texts
  // are OptionLabels, so a click anywhere on them selects the option.
  auto option = [&](QFrame* box, QRadioButton*& opt, QLabel*& image, QLabel*& caption, const char* picture,
                    const char* title, const char* text, int16_t type) {
    auto* row = new QHBoxLayout;
    opt = new QRadioButton(box);
    image = new OptionLabel(box, opt);
    image->setPixmap(platform::ProgramPicture(picture).pixmap(48, 48));
    image->setFixedSize(52, 52);
    image->setAlignment(Qt::AlignCenter);
    caption = new OptionLabel(box, opt);
    caption->setText(QString("<b>%1</b>").arg(title));
    auto* description = new OptionLabel(box, opt);
    description->setText(text);
    description->setWordWrap(true);
    auto* words = new QVBoxLayout;
    words->addWidget(caption);
    words->addWidget(description);
    row->addWidget(opt);
    row->addWidget(image);
    row->addSpacing(6);
    row->addLayout(words, 1);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
    connect(opt, &QRadioButton::toggled, this, [this, type](bool on) {
      // toggled is sent by the option that goes off as well as by the one that goes on. Acting on
      // the latter alone gives one model call for a change of type.
      if (on) Handle("optPlotType_Click", [&] { model_.ChoosePlotType(type); });
    });
  };
  QFrame* dc = HeadedGroup(page, v, "DC plot...", true);
  option(dc, optNormal, Image2, Label4, "imgPlotNormal", "Normal", "Simple plot such as voltage against time", 0);
  QFrame* imp = HeadedGroup(page, v, "Impedance plots...", true);
  option(imp, optBode, Image4, Label8, "imgPlotBode", "Bode", "Impedance parameters plotted against frequency", 1);
  option(imp, optComplexPlane, Image6, Label12, "imgPlotComplex", "Complex plane",
         "Real and imaginary impedance components plotted against each other", 2);
  v->addStretch();
  return page;
}

QWidget* frmGraphConfiguration::BuildTracePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addLayout(BuildTraceSelector(page));
  BuildTraceFiles(page, v);
  v->addWidget(BuildTraceSources(page));
  v->addStretch();
  // Comes last because each signal needs its widget to exist. The spin box has also had its range
  // set by now, which moves its value from 0 to 1 and would otherwise count as a change of trace.
  ConnectTracePage();
  return page;
}

// The trace number, its enabled and Y2 boxes, legend and style button.
QFormLayout* frmGraphConfiguration::BuildTraceSelector(QWidget* page) {
  auto* top = new QFormLayout;
  spnTraceSelector = new QSpinBox(page);
  // The box counts traces from 1 to 8 while the model counts from 0 to 7: ConnectTracePage takes 1
  // off and RefreshTracePage adds it back.
  spnTraceSelector->setRange(1, 8);
  // Stepping up from 8 goes to 1, and down from 1 to 8.
  spnTraceSelector->setWrapping(true);
  spnTraceSelector->setMaximumWidth(Twips(1200));
  top->addRow("Trace No.", spnTraceSelector);
  chkTraceEnabled = new QCheckBox("Enabled ?", page);
  chkY2 = new QCheckBox("Attach to Y2 axis?", page);
  top->addRow(chkTraceEnabled);
  top->addRow(chkY2);
  txtTraceLegendText = new QLineEdit(page);
  lblLegendText = new QLabel("Legend text :", page);
  top->addRow(lblLegendText, txtTraceLegendText);
  btnTraceStyles = new QPushButton(
      platform::ProgramPicture("preferences-desktop-color"),
      "Style...", page);
  auto* styleRow = new QHBoxLayout;
  styleRow->addWidget(btnTraceStyles);
  styleRow->addStretch();
  top->addRow(styleRow);
  return top;
}

// The DC and impedance data-file boxes, each a file list with its browse
// and information buttons.
void frmGraphConfiguration::BuildTraceFiles(QWidget* page, QVBoxLayout* v) {
  // Builds the same row for either kind of file and hands the three widgets back through the
  // references. The tooltip set here suits the DC row; the impedance row's browse button gets its
  // own afterwards.
  auto fileRow = [](QWidget* box, QComboBox*& list, QPushButton*& browse, QPushButton*& info) {
    auto* row = new QHBoxLayout;
    list = new QComboBox(box);
    list->setMinimumContentsLength(30);
    // The box is sized for 30 characters and not for its longest item. The dialog takes the size
    // its pages need, so a long path would otherwise widen all of it.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    browse = new QPushButton(platform::ProgramPicture("document-open"),
                             QString(), box);
    browse->setToolTip("Select a data file to open...");
    info = new QPushButton(
        platform::ProgramPicture("dialog-information"), QString(), box);
    info->setToolTip("Data File Information");
    row->addWidget(list, 1);
    row->addWidget(browse);
    row->addWidget(info);
    return row;
  };
  auto* dcBox = new QGroupBox("Data file", page);
  auto* dcl = new QFormLayout(dcBox);
  dcl->addRow("Filename :", fileRow(dcBox, cboSelected7350DataFilename, btnSelect7350DataFile, btnDisplay7350TraceInfo));
  // Both boxes are kept as members so that RefreshTracePage can show the one that suits the plot
  // type and hide the other.
  fra7350DataRange = dcBox;
  auto* fraBox = new QGroupBox("Impedance data file", page);
  auto* fl = new QFormLayout(fraBox);
  fl->addRow("Filename :", fileRow(fraBox, cboSelectedFraDataFilename, btnSelectFRADataFile, btnDisplayFRATraceInfo));
  btnSelectFRADataFile->setToolTip("Select an impedance data file to open...");
  fraFRADataRange = fraBox;
  v->addWidget(dcBox);
  v->addWidget(fraBox);
}

// The shown trace's source lists: unit, channel, main or auxiliary data,
// and what of the channel's data it plots.
QGroupBox* frmGraphConfiguration::BuildTraceSources(QWidget* page) {
  fraSources = new QGroupBox("Trace data", page);
  auto* sl = new QFormLayout(fraSources);
  // The lists take the box's width: a networked unit's name is long.
  sl->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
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
  // Two choices share the box: each pair of options is its own group.
  auto* sourceChoice = new QButtonGroup(fraSources);
  sourceChoice->addButton(optMainData);
  sourceChoice->addButton(optAuxVData);
  lblDataSource = new QLabel("Data source...", fraSources);
  sl->addRow(lblDataSource);
  sl->addRow(optMainData);
  auto* auxRow = new QHBoxLayout;
  auxRow->addWidget(optAuxVData);
  auxRow->addWidget(cboAuxV, 1);
  sl->addRow(auxRow);
  // What of the channel's data a trace shows: a DC trace all of it or one
  // step; an impedance trace always one step.
  lblPlot = new QLabel("Data to plot...", fraSources);
  sl->addRow(lblPlot);
  optDateTime = new QRadioButton("All data (10000 points max)", fraSources);
  optStep = new QRadioButton("Individual step...", fraSources);
  auto* plotChoice = new QButtonGroup(fraSources);
  plotChoice->addButton(optDateTime);
  plotChoice->addButton(optStep);
  sl->addRow(optDateTime);
  sl->addRow(optStep);
  lblCycle = new QLabel("Schedule repeat :", fraSources);
  lblStep = new QLabel("Step :", fraSources);
  lblStepRepeat = new QLabel("Step loop :", fraSources);
  sl->addRow(lblCycle, com7350CycleNumber);
  sl->addRow(lblStep, com7350StepNumber);
  sl->addRow(lblStepRepeat, com7350StepRepeatNumber);
  return fraSources;
}

void frmGraphConfiguration::ConnectTracePage() {
  connect(btnTraceStyles, &QPushButton::clicked, this, [this] {
    Handle("btnTraceStyles_Click", [&] {
      // The style dialog is opened through the window registry, so this form does not depend on
      // its class. The model then works on the dialog it is given, and the redraw follows when the
      // call returns.
      windows_.Call(graph::kEditTraceStyle,
                    [this](graph::TraceStyleView& dialog) { model_.EditShownTraceStyle(dialog); });
    });
  });
  connect(btnSelect7350DataFile, &QPushButton::clicked, this,
          [this] { Handle("btnSelect7350DataFile_Click", [&] { model_.BrowseDcFile(); }); });
  connect(btnSelectFRADataFile, &QPushButton::clicked, this,
          [this] { Handle("btnSelectFRADataFile_Click", [&] { model_.BrowseFraFile(); }); });
  // These buttons bypass Handle, because showing information leaves the set-up unchanged.
  for (QPushButton* info : {btnDisplay7350TraceInfo, btnDisplayFRATraceInfo})
    connect(info, &QPushButton::clicked, this, [this] { ShowTraceInfo(); });
  // Pairs each list with the model method that takes the chosen position, so a new list needs one
  // more row here and one in RefreshSources. The position counts entries in the model's list,
  // which holds because RefreshSources adds the items in the same order.
  const std::pair<QComboBox*, void (graphsetup::GraphSetupModel::*)(int)> sourceLists[] = {
      {com7350UnitNumber, &graphsetup::GraphSetupModel::ChooseUnit},
      {cboMain, &graphsetup::GraphSetupModel::ChooseChannel},
      {cboAuxV, &graphsetup::GraphSetupModel::ChooseAuxSource},
      {com7350CycleNumber, &graphsetup::GraphSetupModel::ChooseCycle},
      {com7350StepNumber, &graphsetup::GraphSetupModel::ChooseStep},
      {com7350StepRepeatNumber, &graphsetup::GraphSetupModel::ChooseStepRepeat}};
  // activated is sent for a user's choice and not when code changes the index, so refilling a list
  // does not run its Choose method. It is also sent when the same item is picked again, which
  // repeats the cascade below it.
  for (auto [list, choose] : sourceLists)
    connect(list, &QComboBox::activated, this,
            [this, choose](int i) { Handle("SourceList_Click", [&] { (model_.*choose)(i); }); });
  // One connection serves both options. They exclude each other, so choosing the main channel
  // switches this one off and arrives here as false, which is source 0.
  connect(optAuxVData, &QRadioButton::toggled, this,
          [this](bool on) { Handle("optAuxVData_Click", [&] { model_.SetChannelSource(on ? 1 : 0); }); });

  connect(spnTraceSelector, &QSpinBox::valueChanged, this,
          [this](int n) { Handle("spnTraceSelector_Change", [&] { model_.ShowTrace(n - 1); }); });
  connect(chkTraceEnabled, &QCheckBox::toggled, this,
          [this](bool on) { Handle("chkTraceEnabled_Click", [&] { model_.SetTraceEnabled(on); }); });
  connect(chkY2, &QCheckBox::toggled, this, [this](bool on) { Handle("chkY2_Click", [&] { model_.SetAttachY2(on); }); });
  // textEdited reports typing and not setText, so the text written by a refresh does not come back
  // as an edit.
  connect(txtTraceLegendText, &QLineEdit::textEdited, this, [this](const QString& t) {
    Handle("txtTraceLegendText_Change", [&] { model_.SetLegendText(t.toStdString()); });
  });
  connect(cboSelected7350DataFilename, &QComboBox::textActivated, this, [this](const QString& shown) {
    // The shown path can differ from the stored name, and the model is given the stored one. The
    // lookup is done before Handle, whose redraw may rebuild the list.
    const QString t = StoredName(cboSelected7350DataFilename, shown);
    Handle("cboSelected7350DataFilename_Click", [&] { model_.SetDcFile(t.toStdString()); });
  });
  connect(cboSelectedFraDataFilename, &QComboBox::textActivated, this, [this](const QString& shown) {
    const QString t = StoredName(cboSelectedFraDataFilename, shown);
    Handle("cboSelectedFraDataFilename_Click", [&] { model_.SetFraFile(t.toStdString()); });
  });
  // The step option needs no connection of its own: choosing it switches this one off and passes
  // false.
  connect(optDateTime, &QRadioButton::toggled, this,
          [this](bool on) { Handle("optDateTime_Click", [&] { model_.SetAllData(on); }); });
}

QWidget* frmGraphConfiguration::BuildAxisPage(Axis a) {
  auto* page = new QWidget;
  auto* f = new QFormLayout(page);
  // Each axis has its own slot in the array, indexed by the value of Axis. The widgets are stored
  // there so that RefreshAxisPage can find them again by the same index.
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
  // The linear option is not connected; it shares a parent with this one, so choosing it switches
  // this one off and arrives as false.
  connect(w.log, &QRadioButton::toggled, this,
          [this, a](bool on) { Handle("optLog_Click", [&] { model_.SetScaleLog(a, on); }); });
  connect(w.title, &QLineEdit::textEdited, this,
          [this, a](const QString& t) { model_.AxisPage(a).title = t.toStdString(); });
  // The raw text is kept while it is being typed, with no check and no redraw. A half-typed limit
  // such as "1." is therefore left alone, and a highlight on the field stays as it is until the
  // next refresh.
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
  titleRow->addWidget(new QLabel("<b>Graph title :</b>", page));
  txtGraphTitle = new QLineEdit(page);
  txtGraphTitle->setStyleSheet("color: rgb(0,0,128);");
  titleRow->addWidget(txtGraphTitle, 1);
  btnTitleHeaderFontSelect =
      new QPushButton(platform::ProgramPicture("preferences-desktop-font"), "Font...", page);
  titleRow->addWidget(btnTitleHeaderFontSelect);
  v->addLayout(titleRow);
  // Display and complex-plane options on the left, the colours on the right.
  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  row->addLayout(left, 1);
  row->addLayout(right, 1);
  QFrame* display = HeadedGroup(page, left, "Display options...", false);
  chkGrid = new QCheckBox("Display grid", display);
  chkGridMinorDivisions = new QCheckBox("Grid minor divisions", display);
  chkDisplayMarkers = new QCheckBox("Display cursors", display);
  chkDisplayLegends = new QCheckBox("Display legends", display);
  for (auto* c : {chkGrid, chkGridMinorDivisions, chkDisplayMarkers, chkDisplayLegends}) display->layout()->addWidget(c);
  QFrame* complex = HeadedGroup(page, left, "Complex plane options...", false);
  chkIsotropic = new QCheckBox("Isotropic scaling", complex);
  chkInvertY = new QCheckBox("Inverted Y axis", complex);
  complex->layout()->addWidget(chkIsotropic);
  complex->layout()->addWidget(chkInvertY);
  QFrame* colours = HeadedGroup(page, right, "Colours...", false);
  const char* captions[] = {"Background", "Text and axes", "Cursor", "Grid"};
  // The position links four things: the caption, the button, the ColourPanel value passed on a
  // click and the entry of the model's colours painted by RefreshViewPage. All four must keep the
  // same order, and a further panel needs a further caption.
  for (size_t i = 0; i < colourPanels.size(); ++i) {
    colourPanels[i] = new QPushButton(captions[i], colours);
    colourPanels[i]->setMinimumHeight(Twips(400));
    colours->layout()->addWidget(colourPanels[i]);
    // The index is captured by value, since the loop variable is gone by the time a button is
    // clicked.
    connect(colourPanels[i], &QPushButton::clicked, this, [this, i] {
      Handle("btnColour_Click", [&] { model_.PickColour(static_cast<graphsetup::ColourPanel>(i)); });
    });
  }
  left->addStretch();
  right->addStretch();
  v->addLayout(row, 1);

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

// Uses the guard directly instead of Handle, because there is no change to redraw. It keeps the
// same test of refreshing_, and it opens nothing when the shown trace has no file name.
void frmGraphConfiguration::ShowTraceInfo() {
  if (refreshing_) return;
  platform::Guard("frmGraphConfiguration", "btnDisplayTraceInfo_Click", [&] {
    const std::optional<graphsetup::DataInfoRequest> request = model_.TraceInfoRequest();
    if (!request) return;
    // The information window belongs to the viewers: it is opened through
    // the window registry, with its buttons named as its controls are.
    std::vector<std::string> disabled;
    for (graphsetup::InfoButton b : request->disabled) {
      using graphsetup::InfoButton;
      // The strings must match the control names in the information window exactly, as they are
      // the only link to its buttons. A new InfoButton value needs a case here, or it adds no name
      // and its button is not disabled.
      switch (b) {
        case InfoButton::Table: disabled.emplace_back("btnTable"); break;
        case InfoButton::TableFra: disabled.emplace_back("btnTableFra"); break;
        case InfoButton::Graph: disabled.emplace_back("btnGraph"); break;
        case InfoButton::Repair: disabled.emplace_back("btnRepair"); break;
        case InfoButton::Convert: disabled.emplace_back("btnConvert"); break;
        case InfoButton::Decomp: disabled.emplace_back("btnDecomp"); break;
      }
    }
    windows_.Open("frmDataInfo", request->path, disabled);
  });
}

// Lets the caller bring the dialog up to date with the configuration before showing it. Going
// through Handle means that the model sets its controls first and the widgets are then drawn from
// them.
void frmGraphConfiguration::SetControls() {
  Handle("SetControls", [&] { model_.SetControls(); });
}

void frmGraphConfiguration::keyPressEvent(QKeyEvent* e) {
  // The modifiers are compared as a whole, so Ctrl with Shift or another key is left to QDialog.
  // The key gets this far when the focused widget has not used it.
  if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::ControlModifier) {
    model_.NextPage();
    // The model alone has changed page, so the redraw is what moves the visible tab.
    Refresh();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Copies the model to the widgets in one direction. Each page is redrawn even when hidden, because
// a choice on one can change another: the plot type decides which entries the axis pages offer. A
// new control that sends a signal when set by code must be connected through Handle or test
// refreshing_ itself.
void frmGraphConfiguration::Refresh() {
  refreshing_ = true;
  setWindowTitle(QString::fromStdString(model_.Caption()));
  // Holds back the tab widget's signals until the method ends, so setting the page does not count
  // as the user choosing one.
  const QSignalBlocker b0(tabGraphConfiguration);
  tabGraphConfiguration->setCurrentIndex(static_cast<int>(model_.SelectedPage()));
  const int16_t pt = model_.SelectedPlotType();
  optNormal->setChecked(pt == 0);
  optBode->setChecked(pt == 1);
  optComplexPlane->setChecked(pt == 2);
  RefreshTracePage();
  RefreshSources();
  for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) RefreshAxisPage(a);
  RefreshViewPage();
  refreshing_ = false;
}

void frmGraphConfiguration::RefreshTracePage() {
  const graphsetup::TraceControls& t = model_.TracePage();
  spnTraceSelector->setValue(t.shown + 1);
  chkTraceEnabled->setChecked(t.enabled);
  chkTraceEnabled->setEnabled(t.enabledCheckEnabled);
  chkY2->setChecked(t.attachY2);
  chkY2->setEnabled(t.attachY2Enabled);
  SetText(txtTraceLegendText, t.legend);
  txtTraceLegendText->setEnabled(t.traceControlsEnabled);
  lblLegendText->setEnabled(t.traceControlsEnabled);
  // One condition drives both boxes, so exactly one of them is meant to be seen at a time.
  fra7350DataRange->setVisible(t.dcFrameVisible);
  fraFRADataRange->setVisible(!t.dcFrameVisible);
  SetCombo(cboSelected7350DataFilename, t.dcFiles, t.dcFile);
  SetCombo(cboSelectedFraDataFilename, t.fraFiles, t.fraFile);
  const graphsetup::SourceControls& src = model_.Sources();
  // The file lists and browse buttons need both conditions; the information buttons below follow
  // other ones, so they can be available while these are not.
  const bool files = t.fileControlsEnabled && t.sourcesEnabled;
  for (QWidget* w : {static_cast<QWidget*>(cboSelected7350DataFilename), static_cast<QWidget*>(cboSelectedFraDataFilename),
                     static_cast<QWidget*>(btnSelect7350DataFile), static_cast<QWidget*>(btnSelectFRADataFile)})
    w->setEnabled(files);
  // The information window is offered for live graphs too.
  for (QPushButton* info : {btnDisplay7350TraceInfo, btnDisplayFRATraceInfo})
    info->setEnabled(t.traceControlsEnabled && src.infoEnabled);
  optDateTime->setChecked(t.allData);
  // Both options are set because Qt does not let the checked button of an exclusive group be
  // unchecked directly. Going from all data to one step, the line above has no effect and this one
  // makes the switch.
  optStep->setChecked(!t.allData);
  optDateTime->setEnabled(src.listsEnabled && t.sourcesEnabled);
  optStep->setEnabled(src.listsEnabled && t.sourcesEnabled);
  // An impedance trace has no choice between all data and one step, so the pair is hidden on those
  // plots.
  optDateTime->setVisible(t.dcFrameVisible);
  optStep->setVisible(t.dcFrameVisible);
  // The impedance family names its source options and step lists its own way.
  optMainData->setText(t.dcFrameVisible ? "Use voltage data from Main Channel" : "Use impedance data from Main Channel");
  optAuxVData->setText(t.dcFrameVisible ? "Use voltage data from Auxiliary Channel number..."
                                        : "Use impedance data from Auxiliary Channel number...");
  lblCycle->setText(t.dcFrameVisible ? "Schedule repeat :" : "Schedule repeat number :");
  lblStep->setText(t.dcFrameVisible ? "Step :" : "Step number :");
  lblStepRepeat->setText(t.dcFrameVisible ? "Step loop :" : "Step loop number :");
}

void frmGraphConfiguration::RefreshSources() {
  const graphsetup::TraceControls& t = model_.TracePage();
  const graphsetup::SourceControls& src = model_.Sources();
  const std::pair<QComboBox*, const graphsetup::SourceList*> shown[] = {
      {com7350UnitNumber, &src.units},  {cboMain, &src.channels},          {cboAuxV, &src.auxSources},
      {com7350CycleNumber, &src.cycles}, {com7350StepNumber, &src.steps}, {com7350StepRepeatNumber, &src.stepRepeats}};
  for (auto [list, model] : shown) {
    // The items are replaced on each refresh, since a choice higher in the cascade can change all
    // the lists below it. A selected value of -1 leaves the list with nothing chosen.
    list->clear();
    for (const auto& e : model->entries) list->addItem(Q(e.text), e.data);
    list->setCurrentIndex(model->selected);
  }
  // Disabling the box disables all it contains. The settings below still matter: they decide which
  // controls come back when the box is enabled again.
  fraSources->setEnabled(src.listsEnabled && t.sourcesEnabled);
  for (QWidget* c : {static_cast<QWidget*>(com7350CycleNumber), static_cast<QWidget*>(com7350StepNumber),
                     static_cast<QWidget*>(com7350StepRepeatNumber), static_cast<QWidget*>(lblCycle),
                     static_cast<QWidget*>(lblStep), static_cast<QWidget*>(lblStepRepeat)})
    c->setEnabled(src.stepListsEnabled);
  optAuxVData->setEnabled(src.auxOptionEnabled);
  optAuxVData->setChecked(src.auxSelected);
  // This is what clears the auxiliary option when the source goes back to the main channel, as a
  // checked button in an exclusive group ignores being unchecked.
  optMainData->setChecked(!src.auxSelected);
  // The auxiliary list can be used only while its option is the chosen source, even if the channel
  // has entries to offer.
  cboAuxV->setEnabled(src.auxListEnabled);
}

void frmGraphConfiguration::RefreshAxisPage(Axis a) {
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
  // The limits and their captions go grey together, separately from the type list and label above,
  // which follow pageEnabled.
  for (QWidget* x : {static_cast<QWidget*>(w.min), static_cast<QWidget*>(w.max), static_cast<QWidget*>(w.minLabel),
                     static_cast<QWidget*>(w.maxLabel)})
    x->setEnabled(m.limitsEnabled);
  // A limit marked by the model gets a yellow field. The empty style sheet is needed as well, to
  // take the colour off once the mark is gone.
  w.min->setStyleSheet(m.minMarked ? "background-color: rgb(255,255,0)" : "");
  w.max->setStyleSheet(m.maxMarked ? "background-color: rgb(255,255,0)" : "");
  w.autoScale->setChecked(m.autoScale);
  w.autoScale->setEnabled(m.autoEnabled);
  w.log->setChecked(m.log);
  // Set after the logarithmic option because turning this one on is what turns that one off;
  // unchecking it directly has no effect while it is the checked one of the pair.
  w.linear->setChecked(!m.log);
  w.log->setEnabled(m.scaleOptionsEnabled);
  w.linear->setEnabled(m.scaleOptionsEnabled);
}

void frmGraphConfiguration::RefreshViewPage() {
  const graphsetup::ViewControls& v = model_.ViewPage();
  SetText(txtGraphTitle, v.graphTitle);
  chkGrid->setChecked(v.grid);
  chkGridMinorDivisions->setChecked(v.gridMinor);
  // Whether a box can be changed is set apart from its tick, so a setting that does not apply at
  // present still shows its value.
  chkGridMinorDivisions->setEnabled(v.gridMinorEnabled);
  chkDisplayMarkers->setChecked(v.markers);
  chkDisplayLegends->setChecked(v.legends);
  chkIsotropic->setChecked(v.isotropic);
  chkIsotropic->setEnabled(v.isotropicEnabled);
  chkInvertY->setChecked(v.invertY);
  chkInvertY->setEnabled(v.invertYEnabled);
  // Painting follows the order in which BuildViewPage made the buttons, so colour i belongs to
  // button i.
  for (size_t i = 0; i < colourPanels.size(); ++i) PaintPanel(colourPanels[i], v.colours[i]);
}
