/*
 * Shows the results of a data file as a table, one block of rows at a time. ResultsGridModel holds
 * headings and a row count and asks a callback for each cell's text, ResultsTableWindow supplies
 * the grid, the column fitting and the closing rules, and frmTable adds the paging for DC files.
 * Each paging action switches the buttons off, lets table_ read a block, and calls Paged, which
 * hands the rows to the model through AfterRead and sets the buttons again. A close can arrive
 * during a read; it stops the read and is carried out in AfterRead.
 */
#include "viewers/frmTable.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/ErrorReport.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "shared/WindowRegistry.h"
#include "viewers/DataInfo.h"
#include "viewers/frmTableFra.h"
#include "platform/ProgramEnd.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// 15 twips to a pixel at 96 dpi.
constexpr int Px(int twips) { return twips / 15; }

// 1635 twips are 109 pixels, the same width as the scroll bars, so a number lines up under its
// bar.
QLabel* NumberLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFrameShape(QFrame::Box);
  l->setAlignment(Qt::AlignCenter);
  l->setFixedWidth(Px(1635));
  return l;
}

QScrollBar* StartBar(int minimum, int maximum, int value, int small, int large, QWidget* parent) {
  auto* s = new QScrollBar(Qt::Horizontal, parent);
  // The range must be set before the value: a scroll bar starts with 0 to 99 and would cut a
  // larger value down to that.
  s->setRange(minimum, maximum);
  s->setSingleStep(small);
  s->setPageStep(large);
  s->setValue(value);
  s->setFixedWidth(Px(1635));
  return s;
}

}  // namespace

// ---- ResultsGridModel ----------------------------------------------------------

void ResultsGridModel::SetHeadings(std::vector<std::string> headings) {
  // The number of headings is the number of columns, so the view has to be told to read the whole
  // model again.
  beginResetModel();
  headings_ = std::move(headings);
  endResetModel();
}

// Takes a row count and a function, not the texts. The view calls the function whenever it needs a
// cell, so whatever the function reads must stay available as long as these rows are shown.
void ResultsGridModel::SetRows(int rows, Cell cell) {
  beginResetModel();
  rows_ = rows;
  cell_ = std::move(cell);
  endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ResultsGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ResultsGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

// Fetches a cell's text at the moment the view asks for it. An invalid index, a row beyond the
// block, any other role or a missing function gives an empty value.
QVariant ResultsGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  if (role != Qt::DisplayRole || !cell_) return {};
  std::string text;
  // Every row was written once when it was read, so this cannot fail; an
  // error would be a fault to report, not a reason to lose the window.
  platform::Guard("frmTable", "grdData", [&] { text = cell_(index.row(), index.column()); });
  return Q(text);
}

QVariant ResultsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The bounds are tested before the cast below, since a negative section would turn into a huge
  // index.
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(headings_.size())) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  if (role == Qt::DisplayRole) return Q(headings_[static_cast<size_t>(section)]);
  return {};
}

// ---- ResultsTableWindow ---------------------------------------------------------

ResultsTableWindow::ResultsTableWindow(viewers::PagedTable& table, QWidget* parent)
    : QWidget(parent), table_(table) {
  // The table is kept as a reference and must not be called here: the derived window passes a
  // member of its own, which is constructed after this base class. The widgets are made here
  // without a layout; the derived window places them.
  setWindowTitle("Results data");
  setProperty("HelpContextID", 17);
  setWindowIcon(QIcon::fromTheme("x-office-spreadsheet"));
  // 12885 by 7710 twips are 859 by 514 pixels.
  resize(Px(12885), Px(7710));
  model_ = new ResultsGridModel(this);
  grdData = new QTableView(this);
  grdData->setObjectName("grdData");
  grdData->setModel(model_);
  grdData->verticalHeader()->hide();
  grdData->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // Headings wrap in a heading row of 750 twips.
  grdData->horizontalHeader()->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
  grdData->horizontalHeader()->setFixedHeight(Px(750));
  grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdData->setAlternatingRowColors(true);
  btnClose = PictureButton("Close", "window-close", this);
  btnClose->setObjectName("btnClose");
  connect(btnClose, &QPushButton::clicked, this, [this] { btnClose_Click(); });
  btnPrint = new QPushButton("Print", this);
  btnPrint->hide();
  btnPrint->setEnabled(false);
  imgIcon = new QLabel(this);
  imgIcon->setPixmap(QIcon::fromTheme("x-office-spreadsheet").pixmap(Px(615), Px(615)));
  imgIcon->setAlignment(Qt::AlignCenter);
}

// The height comes to 37 pixels: 885 twips are 59 pixels, half of that in whole numbers is 29,
// plus 8. A width of 1620 twips is 108 pixels.
QPushButton* ResultsTableWindow::PictureButton(const char* caption, const char* icon, QWidget* parent) {
  auto* b = new QPushButton(QIcon::fromTheme(icon), caption, parent);
  // As wide as the designed 1620 twips, or wider where the picture and
  // caption need it.
  b->setFixedSize(std::max(Px(1620), b->sizeHint().width()), Px(885) / 2 + 8);
  return b;
}

// Takes the window over from the caller and gives up ownership on showing it, so the unique
// pointer does not delete a window that is on screen.
void ResultsTableWindow::Present(std::unique_ptr<ResultsTableWindow> window) {
  // At the size the window gave itself, inside the work area.
  platform::ShowDocumentWindow(window.release());
}

// Runs after every read. It returns false when a close was waiting and has now been carried out;
// the caller must then leave the window's controls alone.
bool ResultsTableWindow::AfterRead(int rows, ResultsGridModel::Cell cell) {
  model_->SetRows(rows, std::move(cell));
  // Comes after the new rows are set, because the widths depend on the texts in view.
  FitColumns();
  // The read has returned by now, so closeEvent finds the table idle and accepts the close it
  // refused before.
  if (closePending_) {
    CloseWindow();
    return false;
  }
  btnClose->setEnabled(true);
  return true;
}

void ResultsTableWindow::CloseWindow() {
  // Inside the main window the surrounding frame is closed, so that no empty frame is left behind.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void ResultsTableWindow::closeEvent(QCloseEvent* event) {
  // The Close button is off during a read, but a close from the window's frame or the program can
  // still arrive here.
  if (table_.Reading()) {
    // The read is below us on the stack: it ends at the next result and
    // the window closes when it has returned.
    table_.Stop();
    closePending_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void ResultsTableWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitColumns();
}

void ResultsTableWindow::FitColumns() {
  // Each column takes its share of the grid's width, or more where the
  // texts in view need it; the grid scrolls sideways.
  const std::vector<double> shares = ColumnShares();
  const int width = grdData->viewport()->width();
  for (size_t c = 0; c < shares.size(); ++c) {
    const int column = static_cast<int>(c);
    grdData->resizeColumnToContents(column);
    // The width fitted to the contents was set on the line before and is read back here. With a
    // grid 800 pixels wide, a share of 0.05 gives 40; if the texts need 56, the column gets 56.
    grdData->setColumnWidth(column, std::max(static_cast<int>(shares[c] * width), grdData->columnWidth(column)));
  }
}

// ---- frmTable ---------------------------------------------------------------------

frmTable::frmTable(const ViewerWindowsContext& cx, QWidget* parent) : ResultsTableWindow(table_, parent), cx_(cx) {
  setObjectName("frmTable");
  btnPrevious = PictureButton("Previous Block", "go-previous", this);
  btnNext = PictureButton("Next Block", "go-next", this);
  btnGo = PictureButton("Go To Block...", "go-jump", this);
  lblStart = new QLabel("Start :  (x1000)", this);
  // The upper end of 1000 is a starting value; Paged replaces it after each read.
  hscStart = StartBar(0, 1000, 0, 1, 10, this);
  lblStartNum = NumberLabel(this);
  lblSpan = new QLabel("Block size :", this);
  // Moving this bar reads nothing by itself. Its value is picked up by the next load or paging
  // click.
  hscSpan = StartBar(1, viewers::kDcMaxSpan, viewers::kDcDefaultSpan, 1, 100, this);
  lblSpanNum = NumberLabel(this);
  // The bars got their values before the connections below exist, so the first numbers are written
  // by hand.
  lblStartNum->setText(QString::number(hscStart->value()));
  lblSpanNum->setText(QString::number(hscSpan->value()));
  connect(hscStart, &QScrollBar::valueChanged, lblStartNum, [this](int v) { lblStartNum->setNum(v); });
  connect(hscSpan, &QScrollBar::valueChanged, lblSpanNum, [this](int v) { lblSpanNum->setNum(v); });
  connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPrevious_Click(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { btnNext_Click(); });
  connect(btnGo, &QPushButton::clicked, this, [this] { btnGo_Click(); });

  auto* side = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{btnPrevious, btnNext, btnGo}) side->addWidget(w);
  side->addSpacing(Px(120));
  for (QWidget* w : std::initializer_list<QWidget*>{lblStart, hscStart, lblStartNum})
    side->addWidget(w);
  side->addSpacing(Px(120));
  for (QWidget* w : std::initializer_list<QWidget*>{lblSpan, hscSpan, lblSpanNum, btnClose}) side->addWidget(w);
  side->addStretch();
  side->addWidget(imgIcon);
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(grdData, 1);
  outer->addLayout(side);

  // The temperature unit is asked for once, so the headings keep the unit in force when the window
  // was opened.
  const auto headings = viewers::DcTableHeadings(cx_.temperatureUnit());
  model_->SetHeadings(std::vector<std::string>(headings.begin(), headings.end()));
  // Off until the first read has told whether there is a block on either side.
  btnPrevious->setEnabled(false);
  btnNext->setEnabled(false);
}

frmTable::~frmTable() {
  const platform::InDestructor inDestructor;
  // Covers a window that is destroyed without an accepted close. After a normal close this is a
  // second call.
  table_.Close();
}

// Shares of the grid's width by column: 0.05 for the first, 0.075 for columns 3 to 7 and 0.1 for
// the rest. At 800 pixels that is 40, 60 and 80. FitColumns treats them as minimum widths.
std::vector<double> frmTable::ColumnShares() const {
  std::vector<double> s(viewers::kDcTableColumns, 0.1);
  s[0] = 0.05;
  for (int c = 3; c <= 7; ++c) s[static_cast<size_t>(c)] = 0.075;
  return s;
}

// Reads the first block before the window is shown, so it appears already filled. The returned
// pointer does not own the window and is good only while the window is open.
frmTable* frmTable::Open(const std::string& path, const ViewerWindowsContext& cx, const viewers::ResultFilter& filter) {
  auto window = std::make_unique<frmTable>(cx);
  frmTable* w = window.get();
  w->AutoLoadFile(path, filter.Unit, filter.Channel, filter.Step, filter.StepRepeat, filter.ScheduleRepeat);
  Present(std::move(window));
  return w;
}

// Brings the controls into line with the block just read. The first row is selected after Next and
// Go To, but not after the first load or Previous.
void frmTable::Paged(bool selectFirstRow) {
  // The model gets a function that asks table_ for each text, so the grid shows whatever block the
  // table holds now.
  if (!AfterRead(static_cast<int>(table_.Rows().size()),
                 [this](int row, int column) { return table_.CellText(row, column); }))
    return;
  // If the new maximum is below the bar's value, the bar moves down to it, and its number label
  // follows.
  hscStart->setMaximum(table_.StartMaximum());
  btnPrevious->setEnabled(table_.PreviousEnabled());
  btnNext->setEnabled(table_.NextEnabled());
  btnGo->setEnabled(true);
  // A block without rows has nothing to select.
  if (selectFirstRow && !table_.Rows().empty()) grdData->selectRow(0);
}

namespace {

// The paging buttons and Close are off for the length of a read.
void DisableDuringRead(std::initializer_list<QPushButton*> buttons) {
  // Events are handled during a read, so a click on one of these could start another read inside
  // the first. AfterRead and Paged set them again.
  for (QPushButton* b : buttons) b->setEnabled(false);
}

}  // namespace

// The five numbers form the filter for unit, channel, step and the two repeat counts, passed on in
// that order. The block size comes from the bar, which still has its default when called from
// Open.
void frmTable::AutoLoadFile(const std::string& sFilename, int16_t iUnit, int16_t iChan, int32_t lStepNumber,
                            int32_t lStepRepeatNumber, int32_t lScheduleRepeatNumber) {
  DisableDuringRead({btnClose, btnPrevious, btnNext, btnGo});
  table_.AutoLoadFile(sFilename, {iUnit, iChan, lStepNumber, lStepRepeatNumber, lScheduleRepeatNumber},
                     hscSpan->value());
  setWindowTitle(Q(viewers::TableCaption(sFilename)));
  Paged(false);
}

void frmTable::btnNext_Click() {
  DisableDuringRead({btnClose, btnPrevious, btnNext, btnGo});
  // The block size is read at each click, so a changed bar takes effect with the next block.
  table_.Next(hscSpan->value());
  Paged(true);
}

void frmTable::btnPrevious_Click() {
  DisableDuringRead({btnClose, btnPrevious, btnNext, btnGo});
  table_.Previous(hscSpan->value());
  Paged(false);
}

void frmTable::btnGo_Click() {
  DisableDuringRead({btnClose, btnPrevious, btnNext, btnGo});
  // The start bar's value is handed over as it stands, without scaling here.
  table_.GoTo(hscStart->value(), hscSpan->value());
  Paged(true);
}

void frmTable::closeEvent(QCloseEvent* event) {
  // The base class decides first. It refuses the event while a read is running, and the table must
  // then stay open because that read is still using it.
  ResultsTableWindow::closeEvent(event);
  // The reader and its file go with the window.
  if (event->isAccepted()) table_.Close();
}

// The handlers keep their own copies of the context, so they go on working after this function has
// returned.
void RegisterTableWindows(app::WindowRegistry& registry, const ViewerWindowsContext& cx) {
  // The information dialog presets the filter of a channel's or a step's
  // table before it opens one; the preset is used once.
  registry.RegisterForm("frmTable", {.open = [cx](const std::string& path) {
                                       // The window looks after itself once opened, so the
                                       // returned pointer is dropped.
                                       frmTable::Open(path, cx, viewers::TakePresetTableFilter(cx.preset));
                                       return true;
                                     }, .helpId = 17});
  registry.RegisterForm("frmTableFra", {.open = [cx](const std::string& path) {
                                          frmTableFra::Open(path, cx);
                                          return true;
                                        }, .helpId = 17});
}
