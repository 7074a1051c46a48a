#include "scheduleeditor/frmStepType.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include "schedule/Step.h"
#include "stepeditors/StepDialogWidgets.h"

frmStepType::frmStepType(QWidget* parent) : QDialog(parent) {
  setObjectName("frmStepType");
  setProperty("HelpContextID", 4);
  setWindowTitle("Please choose a step type...");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  struct Row {
    const char* name;
    int code;
    const char* picture;
    const char* heading;
    const char* text;
  };
  static constexpr Row kRows[4] = {
      {"btnSignal", StepTypeNormal, "square", "Normal step...",
       "This step type allows you to apply an electrical signal to the battery under test."},
      {"btnRest", StepTypeRest, "rest", "Rest step...",
       "This step sets the current to zero and waits for a specific length of time before continuing with the next "
       "step."},
      {"btnImpedance", StepTypeImpedance, "imped", "Impedance step...",
       "This step allows you to measure the battery impedance using a Norvane Frequency Response Analyser."},
      {"btnLoop", StepTypeLoop, "loopstart", "Loop start or end...",
       "You can repeat a group of steps within the schedule, by placing loop start and end markers in the step "
       "sequence."},
  };
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 4; ++i) {
    const Row& row = kRows[i];
    auto* b = new QToolButton(this);
    b->setObjectName(row.name);
    b->setIcon(stepui::StepPicture(row.picture));
    b->setIconSize(QSize(48, 48));
    b->setMinimumSize(84, 64);
    grid->addWidget(b, i * 2, 0, 2, 1);
    auto* heading = new QLabel(row.heading, this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    auto* text = new QLabel(row.text, this);
    text->setWordWrap(true);
    grid->addWidget(heading, i * 2, 1, Qt::AlignBottom);
    grid->addWidget(text, i * 2 + 1, 1, Qt::AlignTop);
    const int code = row.code;
    connect(b, &QToolButton::clicked, this, [this, code] {
      ChosenStepType = code;
      accept();
    });
  }
  grid->setColumnStretch(1, 1);
  setMinimumWidth(520);
}
