/*
 * Shows what a data file holds and starts the work the user picks for it. SetDataFilename keeps
 * the path and runs GetInfo, which fills the labels, the list and the button states from one read
 * of the file. The button handlers then use that path, the entries read and the selected line.
 * Table, conversion, graph and decompression hide the dialog before their work and close it
 * afterwards, while repair leaves it up and reads the file again. The registrations at the end are
 * how the rest of the program opens these windows.
 */
#include "viewers/frmDataInfo.h"

#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QStringListModel>

#include "datafiles/DecodeData.h"
#include "dialogs/Transfer.h"
#include "graph/GraphWindowCalls.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "shared/Diagnostics.h"
#include "shared/FrameServices.h"
#include "shared/DbgTrace.h"
#include "shared/Pacing.h"
#include "shared/WindowRegistry.h"
#include "viewers/frmRich.h"
#include "platform/Clock.h"

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Positions in twips, 15 to a pixel.
QRect Twips(int left, int top, int width, int height) {
  // Whole-number division drops any part of a pixel: 1335 x 255 twips become 89 x 17 pixels.
  return {left / 15, top / 15, width / 15, height / 15};
}

QLabel* DarkBlueLabel(QWidget* parent, QRect place) {
  auto* l = new QLabel(parent);
  l->setGeometry(place);
  l->setStyleSheet("color: rgb(0,0,128);");
  return l;
}

// The information dialog over the modal dialog that asked for it (the
// graph set-up), with the buttons it names disabled.
bool OpenDataInfoWithout(const ViewerWindowsContext& cx, const std::string& path,
                         const std::vector<std::string>& disabledButtons) {
  // Parented to the modal dialog that is active, so that this one opens above it; the frame serves
  // when there is none.
  QWidget* over = QApplication::activeModalWidget();
  frmDataInfo dlg(cx, over ? over : platform::FrameWindow());
  dlg.SetDataFilename(path);
  const std::pair<const char*, QPushButton*> buttons[] = {
      {"btnTable", dlg.btnTable},     {"btnTableFra", dlg.btnTableFra}, {"btnGraph", dlg.btnGraph},
      {"btnRepair", dlg.btnRepair},   {"btnConvert", dlg.btnConvert},   {"btnDecomp", dlg.btnDecomp}};
  // Has to come after SetDataFilename, because GetInfo sets the enabled state of these same
  // buttons and would undo the change. A name that matches no button is passed over.
  for (const std::string& name : disabledButtons)
    for (const auto& [control, button] : buttons)
      if (name == control) button->setEnabled(false);
  platform::RunModal(dlg);
  return true;
}

// The information lines. Each row is as wide as its whole text and the
// item's margins on both sides, measured in the list's own font: the list
// then scrolls as far as its widest line and no line ends cut short.
class InfoLines : public QStringListModel {
 public:
  // The view is also the model's parent and deletes it, so the reference kept here stays good for
  // the model's life.
  explicit InfoLines(QListView& view) : QStringListModel(&view), view_(view) {}
  QVariant data(const QModelIndex& index, int role) const override {
    // Only the size hint is worked out here; text and every other role come from the string list.
    // With a text 200 pixels wide, a margin of 3 and an average character of 6, the row is 200 + 6
    // + 6 = 212 pixels wide.
    if (role != Qt::SizeHintRole) return QStringListModel::data(index, role);
    const QFontMetrics fm(view_.font());
    const int margin = view_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view_) + 1;
    const QString text = QStringListModel::data(index, Qt::DisplayRole).toString();
    return QSize(fm.horizontalAdvance(text) + 2 * margin + fm.averageCharWidth(), fm.height() + 2);
  }

 private:
  QListView& view_;
};

void BringFrameToFront() {
  // Does nothing while there is no frame window.
  if (QWidget* frame = platform::FrameWindow()) {
    frame->raise();
    frame->activateWindow();
  }
}

}  // namespace

frmDataInfo::frmDataInfo(const ViewerWindowsContext& cx, QWidget* parent) : QDialog(parent), cx_(cx) {
  setProperty("HelpContextID", 23);
  setWindowTitle("Data File Information");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // 8295 x 5640 twips make a fixed 553 x 376 pixels.
  setFixedSize(Twips(0, 0, 8295, 5640).size());
  fraOuter = new QGroupBox(this);
  fraOuter->setGeometry(Twips(120, 0, 6375, 5535));
  lblTheFilename = new QLabel("Filename :", fraOuter);
  lblTheFilename->setGeometry(Twips(300, 360, 1335, 255));
  lblFilename = DarkBlueLabel(fraOuter, Twips(1800, 360, 4275, 255));
  lblTheDate = new QLabel("Creation date :", fraOuter);
  lblTheDate->setGeometry(Twips(300, 720, 1335, 255));
  lblDate = DarkBlueLabel(fraOuter, Twips(1800, 720, 4275, 255));
  lblUnitChan = new QLabel("Experiment info...", fraOuter);
  lblUnitChan->setGeometry(Twips(300, 1080, 3015, 255));
  lstUsed = new QListView(fraOuter);
  lstUsed->setGeometry(Twips(300, 1320, 5775, 3960));
  lstUsed->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Each line is measured for itself: a list that takes every line's size
  // from a sample scrolls sideways too little to show its longest line.
  lstUsed->setUniformItemSizes(false);
  lstUsed->setTextElideMode(Qt::ElideNone);
  lstUsed->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  lstUsed->setStyleSheet("color: rgb(0,0,128);");
  lines_ = new InfoLines(*lstUsed);
  // setModel does not take ownership; the list owns the model through the parent given in its
  // constructor.
  lstUsed->setModel(lines_);

  // The tops used below are 900 twips apart and a button is 885 high, so 59-pixel buttons stand 60
  // pixels apart. The standard icon is used where the icon theme lacks the named one.
  auto button = [this](const char* text, const char* icon, QStyle::StandardPixmap fallback, int top) {
    auto* b = new QPushButton(QIcon::fromTheme(icon, style()->standardIcon(fallback)), text, this);
    b->setIconSize(QSize(24, 24));
    b->setGeometry(Twips(6600, top, 1620, 885));
    return b;
  };
  btnTable = button("View Data", "x-office-spreadsheet", QStyle::SP_FileDialogDetailedView, 120);
  // Lies exactly over btnTable; GetInfo sets the visibility of both from the kind of file read.
  btnTableFra = button("View Data", "x-office-spreadsheet", QStyle::SP_FileDialogDetailedView, 120);
  btnGraph = button("View Graph", "utilities-system-monitor", QStyle::SP_DesktopIcon, 1020);
  btnRepair = button("Repair", "applications-engineering", QStyle::SP_BrowserReload, 1920);
  btnConvert = button("Convert", "document-save-as", QStyle::SP_DialogSaveButton, 2820);
  btnDecomp = button("Decompress", "package-x-generic", QStyle::SP_DriveHDIcon, 3720);
  btnClose = button("Close", "window-close", QStyle::SP_DialogCloseButton, 4620);
  connect(btnTable, &QPushButton::clicked, this, [this] { btnTable_Click(); });
  connect(btnTableFra, &QPushButton::clicked, this, [this] { btnTableFra_Click(); });
  connect(btnGraph, &QPushButton::clicked, this, [this] { btnGraph_Click(); });
  connect(btnRepair, &QPushButton::clicked, this, [this] { btnRepair_Click(); });
  connect(btnConvert, &QPushButton::clicked, this, [this] { btnConvert_Click(); });
  connect(btnDecomp, &QPushButton::clicked, this, [this] { btnDecomp_Click(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnClose_Click(); });
}

void frmDataInfo::SetDataFilename(const std::string& path) {
  path_ = path;
  GetInfo();
}

void frmDataInfo::GetInfo() {
  platform::BusyCursor busy;
  DbgBox("Getting data file info " + path_);
  // Emptied before the read, so the lines of an earlier file are not on show while the new one is
  // read or when it turns out to be of kind Other.
  lines_->setStringList({});
  RunProgressMeter(platform::ui(), platform::clock(), 0.01f, " Reading data file '" + path_ + "'...");
  info_ = viewers::GetInfo(path_);
  // For kind Other the labels and buttons keep the state they had; only the list is empty.
  if (info_.kind != viewers::InfoFileKind::Other) {
    lblFilename->setText(QString::fromStdString(info_.fileName));
    lblDate->setText(QString::fromStdString(info_.date));
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(info_.lines.size()));
    for (const std::string& l : info_.lines) lines.push_back(QString::fromStdString(l));
    lines_->setStringList(lines);
    const viewers::InfoButtons& b = info_.buttons;
    btnTable->setVisible(b.tableVisible);
    btnTableFra->setVisible(b.tableFraVisible);
    btnTable->setEnabled(b.table);
    btnTableFra->setEnabled(b.tableFra);
    btnGraph->setEnabled(b.graph);
    btnRepair->setEnabled(b.repair);
    btnConvert->setEnabled(b.convert);
    btnDecomp->setEnabled(b.decomp);
  }
  // Comes last, so the window behind the message already shows what was read. A recognised file
  // can bring a message too.
  if (!info_.message.empty()) platform::ui().MsgBox(info_.message, MsgButtons::OK, MsgIcon::Exclamation);
}

std::optional<int> frmDataInfo::SelectedRow() const {
  const QModelIndex i = lstUsed->currentIndex();
  // The current line need not be a selected one, and only a selected line counts. Without one the
  // callers pass on an empty optional instead of row 0.
  if (!i.isValid() || !lstUsed->selectionModel()->isSelected(i)) return std::nullopt;
  return i.row();
}

void frmDataInfo::SelectRow(int row) {
  lstUsed->setCurrentIndex(lines_->index(row));
}

void frmDataInfo::HandOver(const char* form) {
  // The dialog leaves the screen before the next window opens, but the object must live until Open
  // returns, since path_ is still in use. Only then does done set the result.
  hide();
  cx_.windows.Open(form, path_);
  done(QDialog::Accepted);
}

void frmDataInfo::btnTable_Click() {
  // Must be set before HandOver, because the table takes its filter from the preset as it opens.
  cx_.preset = viewers::TableFilterFor(info_.entries, SelectedRow());
  HandOver("frmTable");
}

void frmDataInfo::btnTableFra_Click() { HandOver("frmTableFra"); }

void frmDataInfo::btnGraph_Click() {
  hide();
  // The selection is read when the graph window calls back, after the hide; hiding the list does
  // not clear it.
  cx_.windows.Call(graph::kNewHistoricGraph, [this](GraphConfigClass& graph) {
    viewers::SetUpGraphOf(graph, path_, info_.entries, SelectedRow());
  });
  done(QDialog::Accepted);
}

void frmDataInfo::btnConvert_Click() { HandOver("frmFileConv"); }

// The wizard opens over this window, which stays up in its modal loop:
// hidden, the dialog would end that loop, and shown again afterwards it
// would stay modal with nothing waiting on it, blocking every other window.
void frmDataInfo::btnRepair_Click() {
  cx_.windows.Open("frmRepair", path_);
  // Shown again only if something hid it while the wizard was open.
  if (!isVisible()) show();
  raise();
  activateWindow();
  // The repair may have changed the file, so lines and buttons are read anew. Replacing the lines
  // also drops the selection.
  GetInfo();
}

void frmDataInfo::btnDecomp_Click() {
  hide();
  DecodeDataHooks hooks;
  // Yields before it looks at the flag, so that a click on Cancel can be handled while the
  // decoding keeps the program busy.
  hooks.Cancelled = [cancelled = cx_.cancelled] {
    SometimesDoEvents();
    return cancelled();
  };
  // The project tree is fetched at each call, not when the hook is made.
  hooks.AddToProject = [tree = cx_.projectTree](const std::string& res) { tree().AddFileToProject(res); };
  const auto ran = cx_.windows.Call(dialogs::kRunBehindTransferWindow, true,
                                    [&] { return DecodeDataFile(path_, cx_.readerOptions(), hooks); });
  // An empty result means the decoding gave no return value, so the dialog closes as rejected and
  // without a message.
  if (!ran) {
    done(QDialog::Rejected);
    return;
  }
  // Only the result 2 is reported; after any result the dialog closes as accepted.
  if (*ran == 2)
    platform::ui().MsgBox(viewers::DecodeFailedText(""), MsgButtons::OK, MsgIcon::Exclamation, "File Conversion");
  done(QDialog::Accepted);
}

void frmDataInfo::btnClose_Click() { done(QDialog::Rejected); }

void RegisterInfoWindows(app::WindowRegistry& registry, const ViewerWindowsContext& cx) {
  // The lambdas run long after this function has returned, so each holds its own copy of the
  // context. The references inside it still point to the program's objects, which must outlive the
  // registered forms.
  registry.RegisterForm("frmDataInfo", {.open = [cx](const std::string& path) {
                                          frmDataInfo dlg(cx, platform::FrameWindow());
                                          dlg.SetDataFilename(path);
                                          platform::RunModal(dlg);
                                          BringFrameToFront();
                                          return true;
                                        },
                                        .openWithout =
                                            [cx](const std::string& path, const std::vector<std::string>& disabled) {
                                              // Leaves the frame where it is, unlike the plain
                                              // opening above, as the dialog that asked may still
                                              // be up.
                                              return OpenDataInfoWithout(cx, path, disabled);
                                            },
                                        .helpId = 23});
  registry.RegisterForm("frmRich", {.show = [cx] {
                                      // Not modal, so it cannot live on the stack like the dialog
                                      // above; release gives up ownership, and nothing here
                                      // deletes the window.
                                      platform::ShowDocumentWindow(std::make_unique<frmRich>(cx).release());
                                    }, .helpId = 24});
}
