#include "chamber/frmTempMan.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>

#include "chamber/Tmpdrive.h"
#include "hardware/System.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/Pictures.h"
#include "shared/FrameServices.h"
#include "shared/PathText.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "shared/WindowRegistry.h"
#include "platform/ProgramEnd.h"

namespace {

constexpr int kTwipsPerPixel = 15;
int Px(int twips) { return twips / kTwipsPerPixel; }
int Tw(int pixels) { return pixels * kTwipsPerPixel; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

frmTempMan::frmTempMan(std::shared_ptr<chamber::TemperatureSweep> sweep) : sweep_(std::move(sweep)) {
  setProperty("HelpContextID", 29);
  setObjectName("frmTempMan");
  setWindowIcon(platform::ProgramPicture("imgExp"));
  grdData = new QTableWidget(this);
  grdData->setObjectName("grdData");
  grdData->setGeometry(Px(60), Px(60), Px(8955), Px(2415));
  grdData->verticalHeader()->setVisible(false);
  grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdData->setSelectionMode(QAbstractItemView::NoSelection);
  // Only read: a focused cell would show a frame around nothing chosen.
  grdData->setFocusPolicy(Qt::NoFocus);
  grdData->horizontalHeader()->setFixedHeight(Px(525));
  // Two-word headings ("Target Temp.") take two lines of the heading row
  // rather than being cut in a narrow column.
  grdData->horizontalHeader()->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
  grdData->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grdData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The columns share the grid's width and the rows its height: the frame
  // would only cost them a scroll bar.
  grdData->setFrameShape(QFrame::NoFrame);
  grdData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  btnClose = new QPushButton(platform::ProgramPicture("imgStop"), "Stop Tests", this);
  btnClose->setObjectName("btnClose");
  btnClose->setGeometry(Px(9120), Px(60), Px(1620), Px(885));
  connect(btnClose, &QPushButton::clicked, this, [this] { sweep_->btnClose_Click(); });

  imgIcon = new QLabel(this);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setScaledContents(true);
  imgIcon->setPixmap(platform::ProgramPicture("imgExp").pixmap(Px(765), Px(765)));
  imgIcon->setGeometry(Px(10800 - 750 - 765), Px(60 + 885 + 120), Px(765), Px(765));

  sweep_->SetView(this);
  setWindowTitle("Temperature Sweep Progress");
  // Loaded: a quarter as high as wide.
  resize(Px(10800), Px(10800) / 4);
  sweep_->Form_Load();
}

frmTempMan::~frmTempMan() {
  const platform::InDestructor inDestructor;
  sweep_->SetView(nullptr);
  sweep_->Form_Unload();
}

frmTempMan* frmTempMan::Open(const std::string& experimentFile, chamber::TemperatureControl& control,
                             chamber::SweepRuns& runs, const chamber::SweepContext& context) {
  CloseFinishedSweeps();
  auto sweep = chamber::TemperatureSweep::Create(control, runs, context);
  sweep->SetExperimentFilename(experimentFile);
  auto* w = new frmTempMan(std::move(sweep));
  w->sweep_->SetCaption("Temperature Sweep Progress - " + TrimToFile(experimentFile));
  w->resize(w->sizeHint().expandedTo(w->size()));
  platform::ShowDocumentWindow(w);
  return w;
}

frmTempMan* frmTempMan::Open(const std::string& experimentFile, const ChamberWindowsContext& cx) {
  return Open(experimentFile, cx.control, cx.sweeps, cx.sweep());
}

QWidget* frmTempMan::Outer() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
  return this;
}

void frmTempMan::CaptionChanged() { setWindowTitle(Q(sweep_->Caption())); }

void frmTempMan::GridShapeChanged() {
  const chamber::SweepGrid& g = sweep_->Grid();
  grdData->setColumnCount(g.Cols());
  grdData->setRowCount(g.Rows() - 1);
  for (int c = 0; c < g.Cols(); ++c) {
    auto* head = new QTableWidgetItem(Q(g.Text(0, c)));
    // The item's alignment stands in for the header's: it keeps the wrap.
    head->setTextAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    grdData->setHorizontalHeaderItem(c, head);
  }
  for (int r = 1; r < g.Rows(); ++r)
    for (int c = 0; c < g.Cols(); ++c) CellChanged(r, c);
  Form_Resize();
}

void frmTempMan::CellChanged(int row, int column) {
  if (row == 0) {
    GridShapeChanged();
    return;
  }
  QTableWidgetItem* item = grdData->item(row - 1, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignCenter);
    grdData->setItem(row - 1, column, item);
  }
  item->setText(ShownCell(column, sweep_->Grid().Text(row, column)));
}

// The controller cell holds the name as its 64-character field: shown,
// its run of fill blanks goes, and so does the " : " of a controller
// without a comment, which the cell would otherwise show on a line of its own.
QString frmTempMan::ShownCell(int column, const std::string& text) {
  QString shown = Q(text);
  if (column != 0) return shown;
  shown = shown.simplified();
  if (shown.endsWith(" :")) shown.chop(2);
  return shown;
}

void frmTempMan::Form_Resize() {
  chamber::SweepLayoutInput in;
  in.windowWidth = Tw(width());
  in.windowHeight = Tw(height());
  in.minimised = Outer()->isMinimized();
  in.gridWidth = Tw(grdData->width());
  in.gridHeight = Tw(grdData->height());
  in.rows = sweep_->Grid().Rows();
  in.humidity = sweep_->Grid().Cols() == 8;
  in.closeButtonWidth = Tw(btnClose->width());
  in.iconWidth = Tw(imgIcon->width());
  const chamber::SweepLayout l = chamber::LayOutSweepWindow(in);
  if (!l.laidOut) return;
  grdData->resize(Px(l.gridWidth), Px(l.gridHeight));
  if (l.dataRowHeight >= 0)
    for (int r = 0; r < grdData->rowCount(); ++r) grdData->setRowHeight(r, Px(l.dataRowHeight));
  for (int c = 0; c < grdData->columnCount() && c < static_cast<int>(l.columnWidths.size()); ++c)
    grdData->setColumnWidth(c, Px(l.columnWidths[static_cast<size_t>(c)]));
  FitHeadings();
  if (l.closeButtonLeft >= 0) btnClose->move(Px(l.closeButtonLeft), btnClose->y());
  imgIcon->move(Px(l.iconLeft), imgIcon->y());
}

// The headings take the largest font, up to the grid's own and not below
// 6 points, at which every word of each fits its column: they wrap at their
// blanks and are never cut.
void frmTempMan::FitHeadings() {
  QFont f = grdData->font();
  int points = std::max(f.pointSize(), 6);
  for (; points > 6; --points) {
    f.setPointSize(points);
    const QFontMetrics fm(f);
    bool fits = true;
    for (int c = 0; c < grdData->columnCount() && fits; ++c) {
      const QTableWidgetItem* head = grdData->horizontalHeaderItem(c);
      if (!head) continue;
      for (const QString& word : head->text().split(' ', Qt::SkipEmptyParts))
        fits = fits && fm.horizontalAdvance(word) + kHeadingMargin <= grdData->columnWidth(c);
    }
    if (fits) break;
  }
  f.setPointSize(points);
  grdData->horizontalHeader()->setFont(f);
}

void frmTempMan::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Form_Resize();
}

void frmTempMan::CloseWindow() {
  if (closing_) return;
  closing_ = true;
  sweep_->Form_Unload();
  Outer()->close();
}

void frmTempMan::SweepFinished() { btnClose->setEnabled(false); }

void frmTempMan::CloseFinishedSweeps() {
  QMdiArea* area = platform::FrameMdiArea();
  if (!area) return;
  for (QMdiSubWindow* sub : platform::OpenSubWindows(*area))
    if (auto* sweep = qobject_cast<frmTempMan*>(sub->widget()); sweep && sweep->Sweep().Finished()) sub->close();
}

// A point's run brings the project window (filing the run) and the status
// grid (shown at the run's start) forward by itself: when the point ends,
// the sweep window takes the front back from them, not from a window the
// user went to.
void frmTempMan::PointEnded() {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub || !sub->mdiArea()) return;
  QMdiSubWindow* active = sub->mdiArea()->activeSubWindow();
  if (!active || active == sub || !active->widget()) return;
  const QString name = active->widget()->objectName();
  if (name == "frmProject" || name == "frmOverAll") sub->mdiArea()->setActiveSubWindow(sub);
}

void frmTempMan::closeEvent(QCloseEvent* event) {
  // Closing never asks: a point's run goes on by itself.
  sweep_->Form_Unload();
  event->accept();
}

void RegisterTempManWindows(app::WindowRegistry& registry, const ChamberWindowsContext& cx) {
  cx.offer(cx.control);
  registry.RegisterForm("frmTempMan", {.show = {},
                                       .open = [cx](const std::string& path) {
                                         frmTempMan::Open(path, cx);
                                         return true;
                                       },
                                       .loaded = {},
                                       .close = {}, .helpId = 29});
}
