/*
 * Builds the Options dialog from the table OptionControls() and carries values between its widgets
 * and the program's options. BuildTab() makes one widget for each table row of its tab and files
 * it by name in controls_, through which the other methods reach it. Show() writes an OptionForm
 * into the widgets and Form() reads one back, so loading, restoring defaults, checking and storing
 * all work on the same kind of snapshot. The options change only in btnOK_Click(), once the form
 * has passed its check. While Show() runs, two flags hold back warnings and the clearing of
 * dependent boxes.
 */
#include "dialogs/frmOptions.h"

#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include "link/ActiveXHost.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "shared/DialogState.h"
#include "shared/FrameServices.h"
#include "shared/DbgTrace.h"
#include "shared/InstrumentCommand.h"
#include "shared/Options.h"
#include "shared/Resources.h"
#include "shared/WindowRegistry.h"
#include "platform/ProgramEnd.h"

using namespace dialogs;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kDarkBlue = "color: #000080;";  // 0x00800000 as the lists show their text

// Runs one step of OK on its own: a failing step is traced and the next runs.
template <class F>
void Step(const char* what, F&& f) {
  // Only exceptions derived from std::exception are caught here; another kind would skip the
  // remaining steps and leave btnOK_Click().
  try {
    f();
  } catch (const std::exception& e) {
    DbgBox(std::string("Options OK : ") + what + " failed : " + e.what());
  }
}

}  // namespace

frmOptions::frmOptions(const DialogWindowsContext& cx, QWidget* parent) : QDialog(parent), cx_(cx) {
  setObjectName("frmOptions");
  setWindowTitle("Options");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setProperty("HelpContextID", kHelpContextId);
  auto* outer = new QHBoxLayout(this);
  tabOptions = new QTabWidget(this);
  tabOptions->setObjectName("tabOptions");
  tabOptions->setUsesScrollButtons(false);
  // Every tab is built before Form_Load() runs, because Show() looks up the widgets of all tabs in
  // controls_.
  for (int t = 0; t < kOptionsTabs; ++t) tabOptions->addTab(BuildTab(t), kOptionsTabCaptions[static_cast<size_t>(t)]);
  outer->addWidget(tabOptions, 1);

  auto* side = new QVBoxLayout;
  auto big = [&](const char* name, const char* caption, const char* icon) {
    auto* b = new QPushButton(QIcon::fromTheme(icon), caption, this);
    b->setObjectName(name);
    b->setMinimumSize(140, 59);
    b->setIconSize(QSize(24, 24));
    side->addWidget(b);
    return b;
  };
  btnOK = big("btnOK", "OK", "dialog-ok");
  btnCancel = big("btnCancel", "Cancel", "dialog-cancel");
  btnDefaults = big("btnDefaults", "Restore Defaults", "edit-undo");
  btnOK->setDefault(true);
  side->addStretch();
  outer->addLayout(side);

  connect(btnOK, &QPushButton::clicked, this, [this] { platform::Guard("frmOptions", "btnOK_Click", [this] { btnOK_Click(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
  connect(btnDefaults, &QPushButton::clicked, this,
          [this] { platform::Guard("frmOptions", "btnDefaults_Click", [this] { btnDefaults_Click(); }); });
  // Installed on the application, as a key press goes to the child that has the focus and not to
  // the dialog. The filter therefore sees events of other windows too, and eventFilter() has to
  // sort them out.
  qApp->installEventFilter(this);
  Form_Load();
}

frmOptions::~frmOptions() {
  const platform::InDestructor inDestructor;
  qApp->removeEventFilter(this);
}

QWidget* frmOptions::BuildTab(int tab) {
  auto* page = new QWidget;
  page->setObjectName(QString("fraOption%1").arg(tab));
  auto* v = new QVBoxLayout(page);
  // Tabs count from 0, so this heading stands on the sixth.
  if (tab == 5) {
    auto* head = new QLabel("For experienced users only!", page);
    QFont f = head->font();
    f.setBold(true);
    f.setPointSizeF(9.75);
    head->setFont(f);
    v->addWidget(head);
  }
  TabRows rows{page, new QGridLayout};
  // Rows appear in the order of the table. The kind picks the widget class here, and Show() and
  // Form() cast by the same kind without a check, so a new kind or another widget class must be
  // changed in all three places.
  for (const auto& c : OptionControls()) {
    if (c.tab != tab) continue;
    switch (c.kind) {
      case ControlKind::Check: AddCheck(rows, c); break;
      case ControlKind::List:
      case ControlKind::SepChar: AddList(rows, c); break;
      case ControlKind::Drive: AddDrive(rows, c); break;
      case ControlKind::Number: AddNumber(rows, c); break;
      case ControlKind::Folder:
      case ControlKind::GraphFile: AddPath(rows, c); break;
      case ControlKind::Colour: AddColourPanel(rows, c); break;
    }
  }
  v->addLayout(rows.grid);
  v->addStretch();
  return page;
}

QLabel* frmOptions::AddLabel(TabRows& t, const std::string& name, const char* text) {
  auto* l = new QLabel(text, t.page);
  l->setObjectName(Q(name));
  // The name is the key, so labels can be found through Control() just like fields; a later
  // control of the same name would replace this entry.
  controls_[name] = l;
  return l;
}

void frmOptions::AddCheck(TabRows& t, const OptionControl& c) {
  const std::string name = c.name;
  auto* box = new QCheckBox(c.caption, t.page);
  box->setObjectName(Q(name));
  // The caption stands left of the box.
  box->setLayoutDirection(Qt::RightToLeft);
  controls_[name] = box;
  // The second and third graph boxes stand in the right column under one shared label, which is
  // added with the second; this relies on the third following it directly in the table. Other
  // boxes span both columns.
  if (name == "chkShowSecondGraph") {
    t.grid->addWidget(new QLabel("Show extra real-time graphs :", t.page), t.row, 0);
    t.grid->addWidget(box, t.row++, 1, Qt::AlignLeft | Qt::AlignAbsolute);
  } else if (name == "chkShowThirdGraph") {
    t.grid->addWidget(box, t.row++, 1, Qt::AlignLeft | Qt::AlignAbsolute);
  } else {
    t.grid->addWidget(box, t.row++, 0, 1, 2, Qt::AlignLeft | Qt::AlignAbsolute);
  }
  // Only a box that others depend on gets this connection. The name is captured by value because
  // the connection outlives this call.
  if (OptionDependants().count(name))
    connect(box, &QCheckBox::toggled, this, [this, name] { MasterToggled(name); });
  if (name == "chkAverageFilter")
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
      if (on && !SuppressWarnings) platform::ui().MsgBox(kAverageFilterWarning, MsgButtons::OK, MsgIcon::Exclamation);
    });
}

void frmOptions::AddList(TabRows& t, const OptionControl& c) {
  const std::string name = c.name;
  auto* cbo = new QComboBox(t.page);
  cbo->setObjectName(Q(name));
  // Filled before any signal is connected: the first entry added moves the index from -1 to 0,
  // which would otherwise run cboScheme_Click() while the colour panels may not exist yet.
  for (const char* e : c.entries) cbo->addItem(e);
  cbo->setEditable(c.kind == ControlKind::SepChar);
  cbo->setStyleSheet(kDarkBlue);
  controls_[name] = cbo;
  if (name == "cboGridWidth") t.grid->addWidget(new QLabel("Default window sizes...", t.page), t.row++, 0, 1, 2);
  // Dropping the first three letters turns the list's name into its label's: "cboScheme" gives
  // "lblScheme".
  t.grid->addWidget(
      AddLabel(t, name == "cboCursorDecimalPlaces" ? "lblCursorDecimalPlaces" : "lbl" + name.substr(3), c.caption),
      t.row, 0);
  t.grid->addWidget(cbo, t.row++, 1);
  // Choosing the first entry brings up the warning, but not when Show() sets the list.
  if (name == "cboCalDownload")
    connect(cbo, &QComboBox::currentIndexChanged, this, [this](int i) {
      if (i == 0 && !SuppressWarnings)
        platform::ui().MsgBox(kCalDownloadWarning, MsgButtons::OK, MsgIcon::Exclamation);
    });
  if (name == "cboScheme")
    connect(cbo, &QComboBox::currentIndexChanged, this,
            [this] { platform::Guard("frmOptions", "cboScheme_Click", [this] { cboScheme_Click(); }); });
  if (name == "cboPerformance") {
    auto* note =
        new QLabel("Important : Your PC screen may have difficulty repainting if this option is set too fast!", t.page);
    note->setWordWrap(true);
    auto* icon = new QLabel(t.page);
    icon->setPixmap(QIcon::fromTheme("dialog-information").pixmap(32, 32));
    auto* h = new QHBoxLayout;
    h->addWidget(icon);
    h->addWidget(note, 1);
    t.grid->addLayout(h, t.row++, 0, 1, 2);
  }
}

void frmOptions::AddDrive(TabRows& t, const OptionControl& c) {
  t.grid->addWidget(AddLabel(t, "lblDrive", c.caption), t.row, 0);
  auto* drv = new QComboBox(t.page);
  drv->setObjectName(Q(c.name));
  drv->setStyleSheet(kDarkBlue);
  // The mount point is stored as item data as well as text, and Show() and Form() use the data.
  // The list is filled once here, whereas Context() reads the mounts afresh on each call.
  for (const auto& m : MountPoints()) drv->addItem(QIcon::fromTheme("drive-harddisk"), Q(m), Q(m));
  controls_[c.name] = drv;
  t.grid->addWidget(drv, t.row++, 1);
}

void frmOptions::AddNumber(TabRows& t, const OptionControl& c) {
  t.grid->addWidget(AddLabel(t, "lblWarn", c.caption), t.row, 0);
  auto* txt = new QLineEdit(t.page);
  txt->setObjectName(Q(c.name));
  txt->setAlignment(Qt::AlignCenter);
  txt->setStyleSheet(kDarkBlue);
  txt->setMaximumWidth(90);
  controls_[c.name] = txt;
  auto* h = new QHBoxLayout;
  h->addWidget(txt);
  h->addWidget(AddLabel(t, "lblMB", "MB"));
  h->addStretch();
  t.grid->addLayout(h, t.row++, 1);
}

// A folder or file shown read-only with its Browse button.
void frmOptions::AddPath(TabRows& t, const OptionControl& c) {
  const std::string name = c.name;
  t.grid->addWidget(AddLabel(t, "lbl" + name.substr(3), c.caption), t.row++, 0, 1, 2);
  auto* txt = new QLineEdit(t.page);
  txt->setObjectName(Q(name));
  txt->setReadOnly(true);
  txt->setStyleSheet("color: #000080; background: palette(button);");
  controls_[name] = txt;
  auto* browse = new QPushButton(QIcon::fromTheme("document-open"), "...", t.page);
  browse->setToolTip("Browse...");
  auto* h = new QHBoxLayout;
  h->addWidget(txt, 1);
  h->addWidget(browse);
  t.grid->addLayout(h, t.row++, 0, 1, 2);
  if (c.kind == ControlKind::Folder) {
    btnDataFolder = browse;
    browse->setObjectName("btnDataFolder");
    // The sub-folder's name alone: a leading "\" is no part of a Linux name.
    auto* note = new QLabel("Note : A sub-folder \"Galvora\" will be created automatically", t.page);
    note->setObjectName("lblDataFolderNote");
    t.grid->addWidget(note, t.row++, 0, 1, 2);
    connect(browse, &QPushButton::clicked, this, [this] { btnDataFolder_Click(); });
  } else {
    btnDefaultGraphFile = browse;
    browse->setObjectName("btnDefaultGraphFile");
    connect(browse, &QPushButton::clicked, this, [this] { btnDefaultGraphFile_Click(); });
  }
}

// The four colour panels share one row.
void frmOptions::AddColourPanel(TabRows& t, const OptionControl& c) {
  const std::string name = c.name;
  auto* panel = new QPushButton(c.caption, t.page);
  panel->setObjectName(Q(name));
  panel->setMinimumSize(77, 25);
  controls_[name] = panel;
  // The first panel creates the row and takes one grid row for it; the panels after it find
  // panelRow set and join it.
  if (!t.panelRow) {
    t.panelRow = new QHBoxLayout;
    t.grid->addLayout(t.panelRow, t.row++, 0, 1, 2);
  }
  t.panelRow->addWidget(panel);
  connect(panel, &QPushButton::clicked, this, [this, name] {
    platform::Guard("frmOptions", (name + "_Click").c_str(), [this, name] { ColourPanel_Click(name); });
  });
}

std::vector<std::string> frmOptions::MountPoints() {
  std::vector<std::string> mounts;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    // Volumes that are not ready, such as a drive without a medium, are left out.
    if (!s.isValid() || !s.isReady()) continue;
    const QByteArray type = s.fileSystemType();
    // Pseudo file systems hold no data files.
    if (type == "proc" || type == "sysfs" || type == "devpts" || type == "cgroup" || type == "cgroup2" ||
        type == "mqueue" || type == "debugfs" || type == "tracefs" || type == "securityfs" || type == "pstore" ||
        type == "bpf" || type == "autofs" || type == "fusectl" || type == "configfs" || type == "devtmpfs" ||
        type == "squashfs" || type == "nsfs" || type == "binfmt_misc")
      continue;
    mounts.push_back(s.rootPath().toStdString());
  }
  // Keeps the result from ever being empty, so the drive list has at least the root to choose.
  if (mounts.empty()) mounts.push_back("/");
  return mounts;
}

QWidget* frmOptions::Control(const std::string& name) const {
  auto it = controls_.find(name);
  // An unknown name gives null. Callers that cast the result and use it at once rely on the name
  // being in the table.
  return it == controls_.end() ? nullptr : it->second;
}

OptionsContext frmOptions::Context() const {
  OptionsContext ctx;
  ctx.decimalChar = cx_.decimalChar.empty() ? '.' : cx_.decimalChar[0];
  ctx.mounts = MountPoints();
  ctx.dataFolder = cx_.dataFolder();
  return ctx;
}

void frmOptions::Form_Load() {
  platform::BusyCursor busy;
  const int16_t last = cx_.lastOptionsTab;
  // A stored tab number outside 0 to kOptionsTabs - 1 opens the first tab.
  tabOptions->setCurrentIndex(last >= 0 && last < kOptionsTabs ? last : 0);
  Show(LoadOptionForm(cx_.options, Context()));
}

void frmOptions::Show(const OptionForm& form) {
  // Setting the widgets fires the same signals as the user's clicks. SuppressWarnings silences the
  // message boxes of the average filter and the calibration download, and showing_ stops
  // MasterToggled() from clearing the extra graph boxes that this form has just ticked.
  SuppressWarnings = true;
  showing_ = true;
  for (const auto& c : OptionControls()) {
    auto it = form.find(c.name);
    // A control the form has no entry for keeps what it shows.
    if (it == form.end()) continue;
    const ControlState& s = it->second;
    QWidget* w = Control(c.name);
    switch (c.kind) {
      case ControlKind::Check: static_cast<QCheckBox*>(w)->setChecked(s.value != 0); break;
      case ControlKind::List: static_cast<QComboBox*>(w)->setCurrentIndex(s.value); break;
      case ControlKind::SepChar: static_cast<QComboBox*>(w)->setCurrentText(Q(s.text)); break;
      case ControlKind::Drive: {
        auto* drv = static_cast<QComboBox*>(w);
        int i = drv->findData(Q(s.text));
        // A drive that is no longer mounted is not in the list, and the selection then stays where
        // it was.
        if (i >= 0) drv->setCurrentIndex(i);
        break;
      }
      case ControlKind::Number:
      case ControlKind::Folder:
      case ControlKind::GraphFile: static_cast<QLineEdit*>(w)->setText(Q(s.text)); break;
      case ControlKind::Colour: SetPanelColour(static_cast<QPushButton*>(w), s.value); break;
    }
  }
  SuppressWarnings = false;
  showing_ = false;
  // The scheme list's own handler has filled the panels; with "Custom" the
  // form's colours stand.
  cboScheme_Click();
  // The call above is explicit because setting a list to the index it already has sends no signal.
  // It works from cx_.options and not from this form, so with the custom scheme the form's own
  // colours must be put on after it.
  for (const char* p : kColourPanels) {
    auto it = form.find(p);
    if (it != form.end() && static_cast<QComboBox*>(Control("cboScheme"))->currentIndex() == kCustomScheme)
      SetPanelColour(static_cast<QPushButton*>(Control(p)), it->second.value);
  }
  // Needed even though toggled also leads here: a box whose state did not change sent no signal,
  // so its dependants would keep their old enabling.
  ApplyEnabling();
}

OptionForm frmOptions::Form() const {
  OptionForm form;
  for (const auto& c : OptionControls()) {
    // Indexing creates the entry, so the result has one for every control in the table, whether or
    // not it is enabled.
    ControlState& s = form[c.name];
    QWidget* w = Control(c.name);
    switch (c.kind) {
      case ControlKind::Check: s.value = static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0; break;
      case ControlKind::List: s.value = static_cast<QComboBox*>(w)->currentIndex(); break;
      case ControlKind::SepChar: s.text = static_cast<QComboBox*>(w)->currentText().toStdString(); break;
      case ControlKind::Drive: s.text = static_cast<QComboBox*>(w)->currentData().toString().toStdString(); break;
      case ControlKind::Number:
      case ControlKind::Folder:
      case ControlKind::GraphFile: s.text = static_cast<QLineEdit*>(w)->text().toStdString(); break;
      case ControlKind::Colour: {
        // The button holds its colour only as style text, so the number comes from panelColours_;
        // a panel never coloured counts as 0, which is black.
        auto it = panelColours_.find(c.name);
        s.value = it == panelColours_.end() ? 0 : it->second;
        break;
      }
    }
  }
  return form;
}

void frmOptions::SetPanelColour(QPushButton* panel, int32_t colour) {
  // The object name equals the control's name, as AddColourPanel() set it, so this is the key that
  // Form() looks up.
  panelColours_[panel->objectName().toStdString()] = colour;
  // The lowest byte is red and the third is blue, the reverse of the order in a style sheet:
  // 0x00800000 has red 0, green 0 and blue 0x80 and becomes "#000080". Each part is padded to two
  // digits, without which the text would be no valid colour.
  auto css = [](int32_t c) {
    return QString("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QChar('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QChar('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QChar('0'));
  };
  // A flat panel in its colour, inset while pressed.
  panel->setStyleSheet(QString("QPushButton { background-color: %1; color: %2; border: 2px outset #a0a0a0; "
                               "padding: 3px; } QPushButton:pressed { border-style: inset; } "
                               "QPushButton:disabled { color: %2; }")
                           .arg(css(colour), css(CaptionColourFor(colour))));
}

void frmOptions::cboScheme_Click() {
  const int index = static_cast<QComboBox*>(Control("cboScheme"))->currentIndex();
  // The panels can be clicked only with the custom scheme. This is set before the scheme is
  // applied, so it holds even when a bad scheme returns early and leaves the colours as they were.
  for (const char* p : kColourPanels) Control(p)->setEnabled(index == kCustomScheme);
  // Starts empty and receives just the scheme's colours, so the user's other unsaved entries are
  // not touched.
  OptionForm panels;
  if (!ApplyScheme(panels, index, cx_.options)) {
    platform::ui().MsgBox("Bad scheme", MsgButtons::OK, MsgIcon::Critical);
    return;
  }
  for (const char* p : kColourPanels) SetPanelColour(static_cast<QPushButton*>(Control(p)), panels[p].value);
}

void frmOptions::ColourPanel_Click(const std::string& name) {
  auto* panel = static_cast<QPushButton*>(Control(name));
  if (!panel || !panel->isEnabled()) return;
  // A cancelled dialog returns nothing and the colour stays. The mask keeps the three colour bytes
  // and drops the top one: 0x01800000 becomes 0x00800000.
  if (auto c = platform::ui().ColourDialog(panelColours_[name])) SetPanelColour(panel, *c & 0xFFFFFF);
}

void frmOptions::MasterToggled(const std::string& master) {
  // Form() returns a copy, so what MasterChanged() alters in it does not reach the widgets; they
  // change only through the calls below. A box cleared there sends its own toggled, and if it is a
  // master too, this method runs again inside itself.
  OptionForm form = Form();
  MasterChanged(form, master);
  // Opening and "Restore Defaults" clear no box of their own.
  if (!showing_ && master == "chkShowNewGraph" && form["chkShowNewGraph"].value == 0) {
    static_cast<QCheckBox*>(Control("chkShowSecondGraph"))->setChecked(false);
    static_cast<QCheckBox*>(Control("chkShowThirdGraph"))->setChecked(false);
  }
  ApplyEnabling();
}

void frmOptions::ApplyEnabling() {
  // One snapshot serves the whole loop, since enabling or disabling a widget does not change its
  // value. Names without a widget are skipped.
  const OptionForm form = Form();
  for (const auto& [master, deps] : OptionDependants())
    for (const auto& d : deps)
      if (QWidget* w = Control(d)) w->setEnabled(ControlEnabled(form, d));
}

void frmOptions::btnDataFolder_Click() {
  std::string folder = platform::ui().FolderDialog("Select a Directory", "");
  if (!folder.empty()) static_cast<QLineEdit*>(Control("txtDataFolder"))->setText(Q(folder));
}

void frmOptions::btnDefaultGraphFile_Click() {
  platform::FileDialogOptions o;
  o.title = "Choose a graph file to use as the default setup...";
  o.filter = "Graph Files (*.gra)|*.gra|All Files (*.*)|*.*";
  o.initialDir = cx_.dataFolder();
  o.fileMustExist = true;
  std::vector<std::string> files = platform::ui().OpenFileDialog(o);
  // Cancelling returns no files and leaves the field alone; otherwise the first one chosen is
  // taken.
  if (!files.empty()) static_cast<QLineEdit*>(Control("txtDefaultGraphFile"))->setText(Q(files[0]));
}

void frmOptions::btnDefaults_Click() {
  platform::BusyCursor busy;
  // Starts from what the dialog shows now, so entries that RestoreOptionForm() leaves alone keep
  // the user's input. Nothing is stored before OK, and Cancel still drops it all.
  OptionForm form = Form();
  RestoreOptionForm(form, Context());
  // "Restore Defaults" chooses "Dark on light"; the panels follow the list.
  Show(form);
}

void frmOptions::btnOK_Click() {
  const OptionsContext ctx = Context();
  // The form that passes the check is the very one stored below; the widgets are not read a second
  // time.
  const OptionForm form = Form();
  if (auto fault = CheckOptionForm(form, ctx)) {
    if (QWidget* w = Control(fault->control)) {
      // The tab comes to the front first, because a field on a hidden page cannot be seen or take
      // the focus.
      tabOptions->setCurrentIndex(FindOptionControl(fault->control)->tab);
      w->setStyleSheet("color: #000080; background-color: #ffff00;");
      w->setFocus();
    }
    platform::ui().MsgBox(fault->message, MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  Step("storing the options", [&] { StoreOptionForm(form, cx_.options, ctx); });
  Step("saving the options", [this] { cx_.saveOptions(); });
  Step("refreshing the project tree", [this] {
    if (cx_.windows.Loaded("frmProject")) cx_.projectTree().RefreshProject();
  });
  // Read after the storing step, which is what puts the new choice into cx_.options; if that step
  // failed, the interval still follows the old option. Both steps below share this value.
  const int ms = ReadingIntervalFromPerformanceIndex(cx_.options.PerformanceIndex);
  Step("setting the graph update rate", [&] { cx_.runService().LoadTimers(ms); });
  // The cast gives null when there is no engine or it is of another class, and the step then does
  // nothing. The interval is passed as int16_t, so it must not exceed 32767.
  Step("setting the engine's reading interval", [&] {
    // The engine's host is the program's command engine once it is loaded.
    if (auto* host = dynamic_cast<ActiveXHost*>(commandEngine(cx_.commandHost())); host && host->Loaded())
      host->SetNewReadingInterval(static_cast<int16_t>(ms));
  });
  platform::ui().SetStatusText("");
  accept();
}

void frmOptions::btnCancel_Click() { reject(); }

// accept(), reject() and the window's close button all end here, so the open tab is remembered
// after Cancel as well as after OK.
void frmOptions::done(int r) {
  cx_.lastOptionsTab = static_cast<int16_t>(tabOptions->currentIndex());
  QDialog::done(r);
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // Handles only widgets inside this dialog. Key events sent to objects that are not widgets, or
  // to other windows such as a message box over it, pass on untouched.
  if (!w || (w != this && !isAncestorOf(w))) return false;
  auto* k = static_cast<QKeyEvent*>(event);
  if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) return false;
  // Plain Tab and Shift+Tab go through, so they still move the focus between the fields.
  if (!(k->modifiers() & Qt::ControlModifier)) return false;
  // Ctrl+Tab alone selects the next tab (the first after the last); the tab
  // control's own Ctrl+Shift+Tab and Ctrl+Alt+Tab moves are not offered.
  if (k->key() == Qt::Key_Tab && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
    tabOptions->setCurrentIndex(NextOptionsTab(tabOptions->currentIndex()));
  // Swallows every Tab key pressed with Ctrl, even when no tab was changed; passed on, the tab
  // control would act on it too and move a second time.
  return true;
}
