/*
 * Shows the rows of a StatusGridModel in a table and keeps a list of messages on a second tab. A
 * timer has the model refresh, and Paint copies text, colour, weight and pictures from the model's
 * rows into the table. When rows were rebuilt or a text changed, Layout follows: column widths
 * come first, because FitRows chooses fonts and row heights from them and SizePictures takes its
 * size from both. A click goes to the model and the grid is painted again afterwards, unless the
 * window closed in the meantime. The window registers itself as the status grid service once it is
 * filled, and takes itself out on closing and on destruction.
 */
#include "frmOverAll.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyle>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "hardware/System.h"
#include "platform/ErrorReport.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/Frame.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Pictures.h"
#include "shared/Format.h"
#include "shared/DbgTrace.h"
#include "shared/RunningExperiments.h"
#include "shared/ViewOptions.h"
#include "platform/Clock.h"
#include "platform/ProgramEnd.h"

using namespace statusgrid;

// A QPointer turns null by itself when the window is destroyed, so a later ShowGrid builds a new
// window instead of using a dead one.
QPointer<frmOverAll> frmOverAll::instance_;

namespace {

constexpr int kPictureSize = 40;  // px: the control pictures' own size

// Picture::None gives a null icon; SetPicture clears the label for that case and does not come
// here.
QIcon PictureIcon(Picture p) {
  switch (p) {
    case Picture::Stop: return QIcon::fromTheme("media-playback-stop");
    case Picture::Play: return QIcon::fromTheme("media-playback-start");
    case Picture::Pause: return QIcon::fromTheme("media-playback-pause");
    case Picture::Skip: return QIcon::fromTheme("media-skip-forward");
    case Picture::None: break;
  }
  return {};
}

// Takes the colour as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Bits above the lowest
// 24 are ignored.
QColor Colour(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Makes the item on first use, since a fresh or cleared table has none. The table owns it after
// setItem. With only ItemIsEnabled set, the cell can be clicked but neither selected nor edited.
QTableWidgetItem* ItemAt(QTableWidget* g, int r, int c) {
  QTableWidgetItem* it = g->item(r, c);
  if (!it) {
    it = new QTableWidgetItem;
    it->setTextAlignment(Qt::AlignCenter);
    it->setFlags(Qt::ItemIsEnabled);
    g->setItem(r, c, it);
  }
  return it;
}

}  // namespace

frmOverAll::frmOverAll(const LinkContext& link, QWidget* parent) : QWidget(parent), link_(link), model_(link) {
  setObjectName("frmOverAll");
  setWindowTitle("System Status Grid");
  setWindowIcon(platform::ProgramPicture("network-wired"));
  setProperty("HelpContextID", 15);
  setFont(QFont("Arial", 8));
  DbgBox("Loading overall grid");

  tabOptions = new QTabWidget(this);
  tabOptions->setObjectName("tabOptions");
  grdResults = new QTableWidget(tabOptions);
  grdResults->setObjectName("grdResults");
  // Both headers are hidden because row 0 of the table itself carries the headings.
  grdResults->horizontalHeader()->hide();
  grdResults->verticalHeader()->hide();
  grdResults->setSelectionMode(QAbstractItemView::NoSelection);
  grdResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdResults->setWordWrap(true);
  grdResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstStatus = new QListWidget(tabOptions);
  lstStatus->setObjectName("lstStatus");
  lstStatus->setFont(QFont("Courier New", 8));
  QPalette pal = lstStatus->palette();
  pal.setColor(QPalette::Text, QColor(0, 0, 128));
  lstStatus->setPalette(pal);
  lstStatus->setUniformItemSizes(true);
  tabOptions->addTab(grdResults, "Channel Status Grid");
  tabOptions->addTab(lstStatus, "Messages / Errors");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 8, 4, 4);
  layout->addWidget(tabOptions);

  // Column widths, row heights and fonts follow the grid's own size.
  grdResults->viewport()->installEventFilter(this);
  connect(grdResults, &QTableWidget::cellClicked, this, [this](int r, int c) {
    platform::Guard("frmOverAll", "grdResults_Click", [&] { grdResults_Click(r, c); });
  });
  tmrUpdate = new QTimer(this);
  tmrUpdate->setInterval(5000);
  connect(tmrUpdate, &QTimer::timeout, this,
          [this] { platform::Guard("frmOverAll", "tmrUpdate_Timer", [&] { RefreshGrid(); }); });

  // The window's first size: a share of the screen by the grid width option.
  static const double kShare[] = {0.25, 0.33, 0.5, 0.66};
  const int width = link_.view.GridWidth;
  // Options 0 to 3 pick a share and anything else gives three quarters. The same share is applied
  // to height: option 2 on an available area of 1920 by 1040 gives a window of 960 by 520.
  const double f = width >= 0 && width <= 3 ? kShare[width] : 0.75;
  if (QScreen* s = QGuiApplication::primaryScreen())
    resize(static_cast<int>(s->availableGeometry().width() * f), static_cast<int>(s->availableGeometry().height() * f));

  // The order matters: the grid is filled before the timer can refresh it, and it is installed as
  // the service last, when Loaded() is already true and there are rows to show.
  DrawGrid();
  tmrUpdate->start();
  loaded_ = true;
  if (link_.installStatusGrid) link_.installStatusGrid(this);
}

// Also runs when the window is destroyed without a close event, so the service is withdrawn here
// as well as in closeEvent. Passing this tells the owner which grid is going.
frmOverAll::~frmOverAll() {
  const platform::InDestructor inDestructor;
  if (link_.withdrawStatusGrid) link_.withdrawStatusGrid(this);
}

frmOverAll* frmOverAll::Instance() { return platform::OpenWindow(instance_); }

// The link is used only when a window has to be made; a window that is already open keeps the
// context it was built with.
frmOverAll& frmOverAll::ShowGrid(const LinkContext& link) {
  if (!Instance()) {
    auto* w = new frmOverAll(link);
    instance_ = w;
    platform::ShowInFrame(w, false);
  }
  // Inside an MDI area the parent is the sub-window that carries the title bar, and that is what
  // has to be shown and raised. Without such a parent the widget is handled directly.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(instance_->parentWidget())) {
    sub->show();
    sub->raise();
  } else {
    instance_->show();
    instance_->raise();
  }
  return *instance_;
}

// Builds the model's rows anew and forces Paint to redo headings, spans and layout, even if the
// number of rows stays the same.
void frmOverAll::DrawGrid() {
  model_.DrawGrid();
  Paint(true);
}

// The model's answer tells Paint whether the rows were rebuilt or only their contents moved on.
void frmOverAll::RefreshGrid() { Paint(model_.RefreshGrid(OleNow(platform::clock()))); }

// Table row 0 is the heading, so the model's row i stands in table row i + 1. Cells are compared
// before they are written, which keeps the frequent refresh from laying out the grid when no text
// changed.
void frmOverAll::Paint(bool redrawn) {
  const auto& rows = model_.Rows();
  const int total = static_cast<int>(rows.size()) + 1;
  // A differing row or column count also forces a rebuild, which covers the first paint of the
  // still empty table.
  const bool reshaped = redrawn || grdResults->rowCount() != total || grdResults->columnCount() != kColumns;
  if (reshaped) {
    // Old spans go first, or they would cover cells of the new arrangement.
    grdResults->clearSpans();
    grdResults->clearContents();
    grdResults->setColumnCount(kColumns);
    grdResults->setRowCount(total);
    static const char* const kHeadings[] = {"Unit", "Channel", "Control", "", "", "Step", "Time Left", "V/I", "Z", "T"};
    for (int c = 0; c < kColumns; ++c) {
      QTableWidgetItem* it = ItemAt(grdResults, 0, c);
      it->setText(kHeadings[c]);
      it->setBackground(palette().button());
    }
    // "Control" stands over the stop, pause and skip columns, covering the two blank headings
    // beside it.
    grdResults->setSpan(0, ColStop, 1, 3);
    // A unit's id stands once for its eight rows.
    for (int r = 1; r < total;) {
      // Table row end + 1 shows rows[end], so this compares the next row's unit with that of the
      // group's first row. With two units of eight rows, r = 1 runs end up to 8, the span covers
      // rows 1 to 8, and the next group starts at r = 9. A group of one row needs no span.
      int end = r;
      while (end + 1 < total && rows[static_cast<size_t>(end)].unit == rows[static_cast<size_t>(r - 1)].unit) ++end;
      if (end > r) grdResults->setSpan(r, ColUnit, end - r + 1, 1);
      r = end + 1;
    }
  }
  bool changed = false;
  for (int r = 1; r < total; ++r) {
    const Row& row = rows[static_cast<size_t>(r - 1)];
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = row.cells[static_cast<size_t>(c)];
      QTableWidgetItem* it = ItemAt(grdResults, r, c);
      // Lines left blank at the end (a channel without impedance readings
      // keeps three empty ones) take no room in the row.
      QString text = QString::fromStdString(cell.text);
      while (text.endsWith('\n')) text.chop(1);
      if (it->text() != text) {
        it->setText(text);
        changed = true;
      }
      // The unit and channel columns keep the table's own background; the model's colour applies
      // from the stop column on.
      if (c >= ColStop) it->setBackground(Colour(cell.back));
      // Starts from the item's present font, so changing the weight keeps the point size that
      // FitRows gave the cell.
      QFont f = it->font();
      if (f.bold() != cell.bold) {
        f.setBold(cell.bold);
        it->setFont(f);
      }
      if (c >= ColStop && c <= ColSkip) {
        auto* label = qobject_cast<QLabel*>(grdResults->cellWidget(r, c));
        if (!label) {
          label = new QLabel;
          label->setAlignment(Qt::AlignCenter);
          // The label lies over its cell and would swallow the mouse; letting clicks through is
          // what makes the table report cellClicked for the control columns.
          label->setAttribute(Qt::WA_TransparentForMouseEvents);
          grdResults->setCellWidget(r, c, label);
        }
        // Uses the side found by the last layout; if a layout follows below, SizePictures draws
        // the picture again at the new side.
        SetPicture(label, cell.picture);
      }
    }
  }
  // Rows follow the lines their cells hold now.
  if (reshaped || changed) Layout();
  grdResults->setVisible(true);
}

void frmOverAll::Layout() {
  // Before the first Paint the table has no columns to size, and a minimised window has no useful
  // width to share out.
  if (isMinimized() || !grdResults->columnCount()) return;
  const int width = grdResults->viewport()->width();
  // The numbers of analysers and temperature controllers decide the shares and which columns are
  // hidden.
  const auto widths = ColumnLayout(link_.system().FraCount(), link_.system().TemperatureControllerCount());
  std::array<int, kColumns> px{};
  for (int c = 0; c < kColumns; ++c)
    px[static_cast<size_t>(c)] = static_cast<int>(std::lround(widths[static_cast<size_t>(c)].fraction * width));
  // A column is never narrower than the widest word of its cells in the
  // smallest font; the step column, the widest, gives up what the others
  // take.
  const QFont least("Arial", 6);
  int taken = 0;
  for (int c = 0; c < kColumns; ++c) {
    // A hidden column takes no room, so it must not cost the step column anything.
    if (c == ColStep || widths[static_cast<size_t>(c)].hidden) continue;
    const int need = WidestWord(least, c);
    if (px[static_cast<size_t>(c)] < need) {
      taken += need - px[static_cast<size_t>(c)];
      px[static_cast<size_t>(c)] = need;
    }
  }
  // If a column had 30 px and needs 42, taken grows by 12 and a step column of 200 px drops to
  // 188. It stops shrinking at its own widest word.
  px[ColStep] = std::max(px[ColStep] - taken, WidestWord(least, ColStep));
  for (int c = 0; c < kColumns; ++c) {
    // Widths must be in place before FitRows, which reads them back to wrap text and choose fonts.
    grdResults->setColumnWidth(c, px[static_cast<size_t>(c)]);
    grdResults->setColumnHidden(c, widths[static_cast<size_t>(c)].hidden);
  }
  const int n = grdResults->rowCount() - 1;
  FitRows(n);
  SizePictures(n);
}

int frmOverAll::WidestWord(const QFont& f, int column) const {
  int widest = 0;
  for (int r = 0; r < grdResults->rowCount(); ++r) {
    const QTableWidgetItem* it = grdResults->item(r, column);
    // A heading that spans several columns is left out, as its word may use the width of all of
    // them and should not widen the first.
    if (!it || grdResults->columnSpan(r, column) > 1) continue;
    for (const QString& word : it->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      widest = std::max(widest, CellWidth(f, word));
  }
  return widest;
}

QFont frmOverAll::CellFont(int row, int column, int points) const {
  // The unit and channel columns 6 points more; never below 6 points, and
  // smaller than asked where a word would not fit its column.
  QFont f("Arial", row > 0 && column <= ColChannel ? points + 6 : points);
  if (const QTableWidgetItem* it = grdResults->item(row, column)) {
    // Weight is set before measuring, since bold words are wider.
    f.setBold(it->font().bold());
    int room = 0;
    // A spanning cell has the room of all its columns, so "Control" is measured against three
    // widths.
    for (int c = column; c < column + grdResults->columnSpan(row, column); ++c) room += grdResults->columnWidth(c);
    const QStringList words = it->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // Tests every word at the current size; the loop below drops one point at a time until all fit
    // or 6 is reached. A unit cell asked for at 10 points starts at 16 and may end at, say, 13.
    auto fits = [&] {
      for (const QString& word : words)
        if (CellWidth(f, word) > room) return false;
      return true;
    };
    while (f.pointSize() > 6 && !fits()) f.setPointSize(f.pointSize() - 1);
  }
  return f;
}

// Returns the height of the most demanding cell in the row. Fonts come from CellFont for the
// points being tried, so FitRows can test a size without changing the table.
int frmOverAll::RowHeightNeeded(int row, int points) const {
  // A cell's text, its words wrapped to its column, between the margins
  // the style draws above and below it.
  const int margins = 2 * (grdResults->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, grdResults) + 1) + 1;
  int needed = 0;
  for (int c = 0; c < kColumns; ++c) {
    const QTableWidgetItem* it = grdResults->item(row, c);
    // A unit id spread over several rows has their joint height, so it must not make its first row
    // taller.
    if (!it || grdResults->isColumnHidden(c) || grdResults->rowSpan(row, c) > 1 || it->text().isEmpty()) continue;
    const QFont f = CellFont(row, c, points);
    const int lines = static_cast<int>(it->text().count('\n')) + 1;
    // The wrapped height is backed by one line spacing for each line written in the text: two line
    // breaks count as three lines, even if the measured rectangle is lower.
    needed = std::max({needed, TextHeight(f, it->text(), c) + margins, QFontMetrics(f).lineSpacing() * lines + margins});
  }
  return needed;
}

void frmOverAll::FitRows(int n) {
  // The heading's height is only read here; this method sets heights from row 1 on.
  const int heading = grdResults->rowHeight(0);
  const int free = grdResults->viewport()->height() - 2 - heading;
  // Sixteen rows share the free height. Fonts grow with the window,
  // (width in twips / 7000 + 6) points, and are made smaller (not below 6
  // points) until every row's cells fit its share; a row that still needs
  // more is made taller, and the grid scrolls.
  const int share = n > 0 ? std::max(12, free / std::min(n, 16)) : 12;
  // A pixel counts as 15 twips: a window 1000 px wide gives 15000 / 7000 + 6 = 8.1, cut to 8
  // points.
  int points = static_cast<int>(this->width() * 15 / 7000.0 + 6);
  auto tallest = [&] {
    int t = 0;
    for (int r = 1; r <= n; ++r) t = std::max(t, RowHeightNeeded(r, points));
    return t;
  };
  while (points > 6 && tallest() > share) --points;
  int total = 0;
  // The heading row gets its fonts in this loop but is skipped for height and left out of total,
  // because free already excludes it.
  for (int r = 0; r <= n; ++r) {
    for (int c = 0; c < kColumns; ++c)
      if (QTableWidgetItem* it = grdResults->item(r, c)) it->setFont(CellFont(r, c, points));
    if (r == 0) continue;
    grdResults->setRowHeight(r, std::max(share, RowHeightNeeded(r, points)));
    total += grdResults->rowHeight(r);
  }
  // Showing or hiding the scroll bar can change the viewport's width, which comes back through
  // eventFilter as a resize and a new layout.
  grdResults->setVerticalScrollBarPolicy(n > 16 || total > free ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

int frmOverAll::TextHeight(const QFont& f, const QString& text, int column) const {
  const int margin = grdResults->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdResults) + 1;
  // The room inside the margins and grid line: a 60 px column with a margin of 3 leaves 53. At
  // least 1 px is kept for very narrow or hidden columns.
  const int room = std::max(1, grdResults->columnWidth(column) - 2 * margin - 1);
  // The rectangle is made far taller than any cell so that only the width limits the text and the
  // result is its full wrapped height.
  return QFontMetrics(f).boundingRect(QRect(0, 0, room, 100000), Qt::AlignCenter | Qt::TextWordWrap, text).height();
}

int frmOverAll::CellWidth(const QFont& f, const QString& text) const {
  // The text, the cell's margins on both sides as the style draws them,
  // and the grid line.
  const int margin = grdResults->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdResults) + 1;
  // Rounds up so that a fraction of a pixel does not cut the last letter: 41.2 px of text with a
  // margin of 3 needs 42 + 6 + 2 = 50.
  return static_cast<int>(std::ceil(QFontMetricsF(f).horizontalAdvance(text))) + 2 * margin + 2;
}

// One side serves all pictures, so they look alike across rows. Control columns 36 px wide and
// rows 30 px high give 26, leaving 2 px around the picture on the tight side; the result is kept
// between 8 and kPictureSize.
void frmOverAll::SizePictures(int n) {
  // A picture is drawn at its own size, or smaller to stand whole in the
  // smallest of its cells; never stretched to a cell's shape.
  int side = kPictureSize;
  for (int c = ColStop; c <= ColSkip; ++c)
    if (!grdResults->isColumnHidden(c)) side = std::min(side, grdResults->columnWidth(c) - 4);
  for (int r = 1; r <= n; ++r) side = std::min(side, grdResults->rowHeight(r) - 4);
  pictureSide_ = std::max(side, 8);
  // Redraws from the picture number SetPicture left on each label, so the model is not asked
  // again.
  for (int r = 1; r <= n; ++r)
    for (int c = ColStop; c <= ColSkip; ++c)
      if (auto* label = qobject_cast<QLabel*>(grdResults->cellWidget(r, c)))
        SetPicture(label, static_cast<Picture>(label->property("picture").toInt()));
}

// Stores the picture on the label first, because SizePictures reads it back to redraw at another
// size.
void frmOverAll::SetPicture(QLabel* label, Picture picture) const {
  label->setProperty("picture", static_cast<int>(picture));
  label->setScaledContents(false);
  if (picture == Picture::None)
    label->clear();
  else
    label->setPixmap(PictureIcon(picture).pixmap(pictureSide_, pictureSide_));
}

void frmOverAll::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  platform::Guard("frmOverAll", "Form_Resize", [&] { Layout(); });
}

bool frmOverAll::eventFilter(QObject* watched, QEvent* event) {
  // Layout may itself resize the viewport through the scroll bar. The flag lets such a resize pass
  // without starting another layout from here, which could otherwise go on without end.
  if (watched == grdResults->viewport() && event->type() == QEvent::Resize && !laying_) {
    laying_ = true;
    platform::Guard("frmOverAll", "Form_Resize", [&] { Layout(); });
    laying_ = false;
  }
  // The event is passed on, so the viewport still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

// The list keeps the newest kMaxMessages lines. takeItem hands over ownership, so the removed
// oldest item is deleted here. Making the last row current scrolls the new line into view.
void frmOverAll::AddLine(const std::string& line) {
  lstStatus->addItem(QString::fromStdString(line));
  while (lstStatus->count() > static_cast<int>(kMaxMessages)) delete lstStatus->takeItem(0);
  lstStatus->setCurrentRow(lstStatus->count() - 1);
}

// Unlike ShowMessage, brings the message page to the front. The text shown is the line the model
// has just stored. DoEvents comes last, since handling events may close the window and no member
// is used after it.
void frmOverAll::ShowWarning(const std::string& sMsg) {
  model_.AddMessage(OleNow(platform::clock()), sMsg);
  AddLine(model_.Messages().back());
  tabOptions->setCurrentIndex(1);
  platform::ui().DoEvents();
}

void frmOverAll::ShowMessage(const std::string& sMsg) {
  model_.AddMessage(OleNow(platform::clock()), sMsg);
  AddLine(model_.Messages().back());
  platform::ui().DoEvents();
}

// Passes this object to the model so that it can report to the user while the click is handled.
// The final Paint shows the new state at once instead of at the next timer tick.
void frmOverAll::grdResults_Click(int row, int col) {
  platform::BusyCursor busy;
  model_.Click(row, col, OleNow(platform::clock()), *this);
  // The grid closed while the channel's command waited: nothing to paint.
  if (platform::WindowClosed(this)) return;
  Paint(false);
}

void frmOverAll::closeEvent(QCloseEvent* e) {
  DbgBox("Unloading overall grid");
  const int16_t running = link_.runs.RunningCount();
  // A run still going vetoes the close: the event is ignored before anything is taken down, so the
  // grid stays loaded and keeps refreshing.
  if (running > 0) {
    DbgBox("Running exps = " + std::to_string(running));
    platform::ui().MsgBox(
        "Warning! One or more experiments are still running!\r\n\r\nAll experiments must be stopped before closing "
        "this window.",
        platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    e->ignore();
    return;
  }
  DbgBox("Running exps = 0 so closing");
  // The object can outlive the accepted close, so it is marked unloaded, its timer stopped and the
  // service cleared before the event is accepted.
  loaded_ = false;
  tmrUpdate->stop();
  if (link_.installStatusGrid) link_.installStatusGrid(nullptr);
  e->accept();
}
