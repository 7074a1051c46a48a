/*
 * Fills the shared results grid with one page of impedance points at a time. Loading and both
 * paging clicks take the same path: buttons off, table_ reads a page, then Paged passes the rows
 * on and sets the paging buttons from the table's state. The grid asks table_ for each cell's text
 * as it needs it, so the rows shown are those of the page held there.
 */
#include "viewers/frmTableFra.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The base is initialised before table_, so its constructor may keep the reference but must not
// call the table yet.
frmTableFra::frmTableFra(const ViewerWindowsContext& cx, QWidget* parent)
    : ResultsTableWindow(table_, parent), table_(cx.ui(), cx.tableText()) {
  setObjectName("frmTableFra");
  btnPrevious = PictureButton("Previous Block", "go-previous", this);
  btnNext = PictureButton("Next Block", "go-next", this);
  connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPrevious_Click(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { btnNext_Click(); });
  auto* side = new QVBoxLayout;
  side->addWidget(btnPrevious);
  side->addWidget(btnNext);
  side->addWidget(btnClose);
  side->addStretch();
  side->addWidget(imgIcon);
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(grdData, 1);
  outer->addLayout(side);
  const auto headings = viewers::FraTableHeadings();
  model_->SetHeadings(std::vector<std::string>(headings.begin(), headings.end()));
  btnPrevious->setEnabled(false);
  btnNext->setEnabled(false);
}

// The first nine columns share 0.5 of the width (0.05 + 0.075 + 0.05 + 0.075 + 5 x 0.05); each
// later one takes 0.1.
std::vector<double> frmTableFra::ColumnShares() const {
  std::vector<double> s(viewers::kFraTableColumns, 0.1);
  s[0] = s[2] = 0.05;
  s[1] = s[3] = 0.075;
  for (int c = 4; c <= 8; ++c) s[static_cast<size_t>(c)] = 0.05;
  return s;
}

frmTableFra* frmTableFra::Open(const std::string& path, const ViewerWindowsContext& cx) {
  auto window = std::make_unique<frmTableFra>(cx);
  frmTableFra* w = window.get();
  w->AutoLoadFile(path);
  Present(std::move(window));
  return w;
}

// When AfterRead reports that the window is closing, the buttons and selection are left alone.
void frmTableFra::Paged(bool selectFirstRow) {
  if (!AfterRead(static_cast<int>(table_.Rows().size()),
                 [this](int row, int column) { return table_.CellText(row, column); }))
    return;
  btnPrevious->setEnabled(table_.PreviousEnabled());
  btnNext->setEnabled(table_.NextEnabled());
  if (selectFirstRow && !table_.Rows().empty()) grdData->selectRow(0);
}

void frmTableFra::AutoLoadFile(const std::string& sFilename) {
  for (QPushButton* b : {btnClose, btnPrevious, btnNext}) b->setEnabled(false);
  table_.AutoLoadFile(sFilename);
  setWindowTitle(QString::fromStdString(viewers::TableCaption(sFilename)));
  Paged(false);
}

void frmTableFra::btnNext_Click() {
  // A close can be asked for during a read, so the buttons go off first to keep a click from
  // starting another read.
  for (QPushButton* b : {btnClose, btnPrevious, btnNext}) b->setEnabled(false);
  table_.Next();
  Paged(true);
}

void frmTableFra::btnPrevious_Click() {
  for (QPushButton* b : {btnClose, btnPrevious, btnNext}) b->setEnabled(false);
  table_.Previous();
  Paged(false);
}
