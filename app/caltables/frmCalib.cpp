/*
 * Builds the calibration window, keeps at most one of it open and starts the table commands from
 * its buttons. A click goes through Run, which gathers the chosen unit, the place and a progress
 * callback and hands them to the command with a copy of the context. The open window is remembered
 * in a slot outside the class, which ShowWindow fills and the registered show, loaded and close
 * calls consult. Which buttons are enabled depends on the unit list, so the list is filled only
 * after the buttons exist.
 */
#include "caltables/frmCalib.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "caltables/CalCommands.h"
#include "caltables/CalibrationWindowsContext.h"
#include "hardware/System.h"
#include "platform/ProgramEnd.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/Pictures.h"
#include "shared/DbgTrace.h"
#include "shared/TextHelpers.h"
#include "shared/Temperature.h"
#include "shared/WindowRegistry.h"

namespace {
// One table button. The name becomes the Qt object name, by which button() finds the widget again,
// so it has to be unique within the window.
struct ButtonDef {
  const char* name;
  const char* caption;
  const char* tip;
  const char* icon;
  void (*command)(const CalibrationContext&, const CalCommandTarget&);
};

// The order here is the order of the buttons from top to bottom; a new row is enough to add a
// command, as the constructor and UpdateButtons both walk this table.
const ButtonDef kButtons[] = {
    {"btnCreateDefaults", "Create default table at PC end",
     "Click here to place default calibration constants into the PC's table", "document-new", CreateDefaultCalTables},
    {"btnRetrieveTable", "Get 7350 table into PC",
     "Click here to download the contents of 7350's flash memory to the PC's calibration table", "go-down",
     RetrieveCalTables},
    {"btnSendTable", "Put PC table into 7350",
     "Click here to upload the contents of PC's calibration table to the 7350 flash memory", "go-up", SendCalTables},
    {"btnSave", "Save PC table to binary files",
     "Click here to save the PC's calibration table to disk as a flash image file", "document-save", SaveCalTableFiles},
    {"btnLoad", "Load PC table from binary files", "Click here to load a flash table image into the PC",
     "document-open", LoadCalTableFiles},
    {"btnExport", "Export PC table to TXT file", "Click here to dump the PC's calibration table to a text file",
     "document-save-as", ExportCalTables},
    {"btnImport", "Import PC table from TXT file",
     "Click here to read an edited text list of calibration constants into the PC's table", "text-x-generic",
     ImportCalTables},
};

}  // namespace

// The context is copied, but the state it refers to is not owned and must outlive the window.
frmCalib::frmCalib(const CalibrationContext& cx, QWidget* parent, const app::WindowRegistry* windows)
    : QWidget(parent), cx_(cx) {
  setProperty("HelpContextID", 25);
  setObjectName("frmCalib");
  setWindowTitle("Calibration");
  setWindowIcon(platform::ProgramPicture("applications-engineering"));
  auto* top = new QGridLayout(this);

  auto* unitLabel = new QLabel("Unit to use :", this);
  cboUnit_ = new QComboBox(this);
  cboUnit_->setObjectName("cboUnit");
  cboUnit_->setMinimumWidth(400);
  auto* placeLabel = new QLabel("Place of cal :", this);
  cboPlace_ = new QComboBox(this);
  cboPlace_->setObjectName("cboPlace");
  // Editable, so the place handed to a command is whatever text stands in the box, not necessarily
  // one of the listed sites.
  cboPlace_->setEditable(true);
  for (const CalibrationSite& site : CalibrationSites())
    cboPlace_->addItem(QString::fromStdString(site.code + " : " + site.place));
  top->addWidget(unitLabel, 0, 0);
  top->addWidget(cboUnit_, 0, 1);
  top->addWidget(placeLabel, 1, 0);
  top->addWidget(cboPlace_, 1, 1);

  auto* tables = new QGroupBox("Calibration tables", this);
  auto* tablesLayout = new QVBoxLayout(tables);
  for (const ButtonDef& def : kButtons) {
    auto* b = new QPushButton(platform::ProgramPicture(def.icon), def.caption, tables);
    b->setObjectName(def.name);
    b->setToolTip(def.tip);
    connect(b, &QPushButton::clicked, this,
            [this, cmd = def.command] { platform::AtEntryPoint("frmCalib.Run", [&] { Run(cmd); }); });
    tablesLayout->addWidget(b);
  }
  tablesLayout->addStretch();
  tables->setMinimumWidth(260);
  top->addWidget(tables, 2, 0);

  lstProgress_ = new QListWidget(this);
  lstProgress_->setObjectName("lstProgress");
  lstProgress_->setStyleSheet("QListWidget { background: black; color: yellow; font-weight: bold; }");
  top->addWidget(lstProgress_, 2, 1);

  scriptArea_ = new QWidget(this);
  scriptArea_->setObjectName("scriptArea");
  // Becomes the layout of scriptArea_ through its parent argument, so no pointer to it is kept.
  new QVBoxLayout(scriptArea_);
  top->addWidget(scriptArea_, 3, 0, 1, 2);

  auto* btnClose = new QPushButton(platform::ProgramPicture("window-close"), "Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setToolTip("Click here to close this window");
  connect(btnClose, &QPushButton::clicked, this, [this] {
    // Inside an MDI area the parent is the frame around this widget, and closing the frame takes
    // both away; a window shown on its own closes itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
  });
  top->addWidget(btnClose, 4, 1, Qt::AlignRight);
  top->setColumnStretch(1, 1);
  top->setRowStretch(2, 1);

  // Has to follow the button loop: it ends in UpdateButtons, which looks the buttons up by name
  // and would pass over those not made yet.
  FillUnitList();
  // Comes last, so the script controls are added to a window whose lists and buttons are complete.
  // A registry without this call leaves the area empty.
  if (windows && windows->HasCall(caltables::kAddScriptControls))
    windows->Call(caltables::kAddScriptControls, *this, *scriptArea_, *this);
}

frmCalib::~frmCalib() = default;

frmCalib* frmCalib::Instance(const CalibrationWindowsContext& cx) { return platform::OpenWindow(cx.open.window); }

// Unlike AddText, this leaves the selected row and the scroll position alone.
void frmCalib::AppendProgressLine(const std::string& line) { lstProgress_->addItem(QString::fromStdString(line)); }

void frmCalib::ClearProgress() { lstProgress_->clear(); }

std::string frmCalib::SelectedPlace() const { return cboPlace_->currentText().toStdString(); }

// With the close button disabled Escape does nothing either, since keyPressEvent goes through that
// button.
void frmCalib::EnableChoices(bool enabled) {
  if (QPushButton* close = button("btnClose")) close->setEnabled(enabled);
  cboUnit_->setEnabled(enabled);
}

void frmCalib::BringToFront() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    if (QMdiArea* mdi = sub->mdiArea()) mdi->setActiveSubWindow(sub);
    sub->showNormal();
  }
  raise();
  activateWindow();
}

// An open window is only raised and keeps the context it was made with; a fresh context is asked
// for only when a new window is built.
void frmCalib::ShowWindow(const CalibrationWindowsContext& cx, const app::WindowRegistry* windows) {
  if (frmCalib* open = Instance(cx)) return open->BringToFront();
  auto* w = new frmCalib(cx.calibration(), nullptr, windows);
  // Qt deletes the window once it is closed, and the QPointer in the slot then turns null by
  // itself, so the next call builds a new one.
  w->setAttribute(Qt::WA_DeleteOnClose);
  cx.open.window = w;
  platform::ShowDocumentWindow(w);
}

void frmCalib::AddText(const std::string& str) {
  lstProgress_->addItem(QString::fromStdString(str));
  // Rows count from 0, so with three lines the new one is row 2.
  lstProgress_->setCurrentRow(lstProgress_->count() - 1);
  lstProgress_->scrollToBottom();
}

// Slots whose name is blank are left out, so a row is not a slot number; the slot is stored as the
// item's data. With named units in slots 0 and 2, row 1 carries slot 2.
void frmCalib::FillUnitList() {
  cboUnit_->clear();
  for (int slot = 0; slot < SystemClass::kUnitSlots; ++slot)
    if (!TrimString(cx_.system.UnitAt(slot).Name()).empty())
      cboUnit_->addItem(QString::fromStdString(CalUnitListText(cx_.system, slot)), slot);
  if (cboUnit_->count() > 0) cboUnit_->setCurrentIndex(0);
  UpdateButtons();
}

int frmCalib::SelectedUnit() const {
  // Without this test an empty list would give 0, the value an invalid QVariant converts to, and
  // that is a real slot.
  return cboUnit_->currentIndex() < 0 ? -1 : cboUnit_->currentData().toInt();
}

// The search covers nested children, so it finds the table buttons inside the group box as well as
// the close button. The result is null when no button has the name.
QPushButton* frmCalib::button(const char* name) const { return findChild<QPushButton*>(name); }

void frmCalib::UpdateButtons() {
  // With no unit to use the table commands have nothing to work on.
  const bool any = cboUnit_->count() > 0;
  for (const ButtonDef& def : kButtons)
    if (QPushButton* b = button(def.name)) b->setEnabled(any);
}

// Unit and place are read once at the click; changing the lists while the command runs does not
// affect it.
void frmCalib::Run(void (*command)(const CalibrationContext&, const CalCommandTarget&)) {
  // The command works on its own copy of the context: the window may be
  // closed while the command waits for the unit.
  const CalibrationContext cx = cx_;
  CalCommandTarget target;
  target.unit = SelectedUnit();
  target.place = cboPlace_->currentText().toStdString();
  // The callback holds this guarded pointer instead of the bare window, because it can be called
  // after the window has been deleted.
  QPointer<frmCalib> self(this);
  target.addText = [self](const std::string& s) {
    // Once the window is closed, its progress goes to the trace.
    if (platform::WindowClosed(self))
      DbgBox("Calibration window closed : " + s);
    else
      self->AddText(s);
  };
  // Nothing of this object may be used after the call, as the window can be gone when it returns.
  command(cx, target);
}

void frmCalib::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // A click on a disabled button is ignored, which keeps Escape from closing the window while
    // EnableChoices has the button off.
    if (QPushButton* b = button("btnClose")) b->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

// The callbacks hold their own copies of cx, yet all share one slot because its member is a
// reference. The registry is captured by reference and must outlive them.
void RegisterCalibrationWindows(app::WindowRegistry& registry, const CalibrationWindowsContext& cx) {
  registry.RegisterForm("frmCalib", {.show = [&registry, cx] { frmCalib::ShowWindow(cx, &registry); },
                                     .loaded = [cx] { return frmCalib::Instance(cx) != nullptr; },
                                     .close = [cx] {
                                       if (frmCalib* w = frmCalib::Instance(cx)) {
                                         if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->close();
                                         else w->close();
                                       }
                                     }, .helpId = 25});
}
