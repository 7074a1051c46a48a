/*
 * Fills a list from run::StartListRows and hands the chosen row's index to
 * run::StartSelectedExperiment, which also gets a callback that hides the dialog. The context is
 * fetched through context_() for each action, while the list keeps the rows read when the
 * constructor called RefreshList. A start with a row selected ends in accept(), and its result
 * stays in outcome_ for whoever opened the dialog.
 */
#include "run/frmGo.h"

#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "experiment/Project.h"
#include "platform/ProgramEnd.h"
#include "platform/ErrorReport.h"
#include "platform/qt/Pictures.h"
#include "run/RunCreator.h"

namespace {
// Each list item carries its row's index from the model under this role, so Start does not depend
// on the row's position in the list.
constexpr int kIndexRole = Qt::UserRole;
}

frmGo::frmGo(run::RunContextSource context, run::StartCommandControls& controls, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      context_(std::move(context)),
      controls_(controls),
      lstExp_(new QListWidget(this)),
      btnStart_(new QPushButton(platform::ProgramPicture("imgGo"), "Start", this)),
      btnBrowse_(new QPushButton(platform::ProgramPicture("imgOpen"), "Browse", this)),
      btnCancel_(new QPushButton(QIcon::fromTheme("dialog-cancel"), "Cancel", this)) {
  // The context is fetched when a run starts, not when the dialog is built. The lambda holds this,
  // so a copy of it must not be called after the dialog is gone.
  starter_ = [this](int slot, const std::string& experimentFile) {
    return run::StartRunInSlot(context_(), slot, experimentFile);
  };
  setObjectName("frmGo");
  setWindowTitle(run::kStartDialogCaption);
  setProperty("HelpContextID", kHelpContextId);
  lstExp_->setObjectName("lstExp");
  btnStart_->setObjectName("btnStart");
  btnBrowse_->setObjectName("btnBrowse");
  btnCancel_->setObjectName("btnCancel");
  // Enter presses Start unless another button has the focus.
  btnStart_->setDefault(true);
  // Dark blue entries, as the program's lists of files have always shown.
  lstExp_->setStyleSheet("QListWidget { color: #000080; }");
  lstExp_->setMinimumSize(360, 200);

  auto* frame = new QGroupBox(this);
  frame->setObjectName("fraExp");
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(lstExp_);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnStart_, btnBrowse_, btnCancel_}) {
    b->setMinimumWidth(100);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(frame, 1);
  layout->addLayout(buttons);

  connect(btnStart_, &QPushButton::clicked, this,
          [this] { platform::AtEntryPoint("frmGo.btnStart_Click", [this] { btnStart_Click(); }); });
  connect(btnBrowse_, &QPushButton::clicked, this, [this] { btnBrowse_Click(); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
  connect(lstExp_, &QListWidget::itemDoubleClicked, this, [this] { btnStart_Click(); });

  RefreshList();
  // With a row selected from the outset, Start works without a click in the list first.
  if (lstExp_->count() > 0) lstExp_->setCurrentRow(0);
}

void frmGo::RefreshList() {
  lstExp_->clear();
  for (const run::StartListRow& row : run::StartListRows(context_().ui(), context_().project)) {
    auto* item = new QListWidgetItem(QString::fromStdString(row.text), lstExp_);
    item->setData(kIndexRole, static_cast<int>(row.index));
  }
  // Wide enough to show each experiment's name and comment whole, up to
  // most of the screen; a longer row scrolls.
  const int rows = lstExp_->sizeHintForColumn(0) + 2 * lstExp_->frameWidth() +
                   lstExp_->verticalScrollBar()->sizeHint().width();
  const QScreen* screen = this->screen();
  const int widest = screen ? screen->availableGeometry().width() * 3 / 4 : 900;
  lstExp_->setMinimumWidth(std::clamp(rows, 360, widest));
}

void frmGo::btnStart_Click() {
  platform::Guard("frmGo", "btnStart_Click", [this] {
    std::optional<int16_t> selected;
    // An item can be current without being selected, so both are tested. Otherwise selected stays
    // empty, which tells the model that no row was chosen.
    if (QListWidgetItem* item = lstExp_->currentItem(); item && item->isSelected())
      selected = static_cast<int16_t>(item->data(kIndexRole).toInt());
    // Closing comes last whatever the start did, an error included.
    struct CloseAfter {
      frmGo& dlg;
      bool armed = false;
      ~CloseAfter() {
        const platform::InDestructor inDestructor;
        // Armed only with a selection, so Start with no row chosen leaves the dialog open.
        if (armed) dlg.accept();
      }
    } closeAfter{*this, selected.has_value()};
    // outcome_ is assigned before closeAfter goes out of scope, so it is ready when accept() runs.
    // If the start throws, it keeps its earlier value.
    outcome_ = run::StartSelectedExperiment(context_(), selected, controls_, [this] { hide(); }, starter_);
  });
}

void frmGo::btnBrowse_Click() {
  platform::Guard("frmGo", "btnBrowse_Click", [this] { run::BrowseForExperiment(context_()); });
}

void frmGo::btnCancel_Click() { reject(); }
