/*
 * Builds a modal list of step kinds, one picture button with heading and text per kind, and
 * records the code of the one clicked. The kinds come from ForEachStepKind, so a new kind with a
 * button name appears here by itself.
 */
#include "scheduleeditor/frmStepType.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include "schedule/StepKind.h"
#include "stepeditors/StepDialogWidgets.h"

frmStepType::frmStepType(QWidget* parent) : QDialog(parent) {
  setObjectName("frmStepType");
  setProperty("HelpContextID", 4);
  setWindowTitle("Please choose a step type...");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // One button for each kind the dialog offers (schedule/kinds/), in the
  // kinds' order.
  auto* grid = new QGridLayout(this);
  int i = 0;
  ForEachStepKind([&](auto kind) {
    using Kind = decltype(kind);
    const stepkind::StepChoice& row = Kind::kChoice;
    // Leaves before i is raised, so a kind without a button makes no gap in the grid.
    if (!row.button) return;
    auto* b = new QToolButton(this);
    b->setObjectName(row.button);
    b->setIcon(stepui::StepPicture(row.picture));
    b->setIconSize(QSize(48, 48));
    b->setMinimumSize(84, 64);
    // Each kind takes two grid rows: for i = 2 the button spans rows 4 and 5, with the heading in
    // 4 and the text in 5.
    grid->addWidget(b, i * 2, 0, 2, 1);
    auto* heading = new QLabel(row.heading, this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    auto* text = new QLabel(row.text, this);
    text->setWordWrap(true);
    grid->addWidget(heading, i * 2, 1, Qt::AlignBottom);
    grid->addWidget(text, i * 2 + 1, 1, Qt::AlignTop);
    connect(b, &QToolButton::clicked, this, [this] {
      // Stored before accept(), which ends the dialog and lets the caller read it.
      ChosenStepType = Kind::kCode;
      accept();
    });
    ++i;
  });
  grid->setColumnStretch(1, 1);
  setMinimumWidth(520);
}
