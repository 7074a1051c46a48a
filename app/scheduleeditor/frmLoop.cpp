/*
 * Asks for a loop's repeat count and leaves the judgement of it to a LoopForm. Typed text reaches
 * the form only when OK is clicked, and the dialog closes only if the form accepts it. Cancel
 * informs the form before closing.
 */
#include "scheduleeditor/frmLoop.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "stepeditors/StepDialogWidgets.h"

// The form is held by reference and must outlive the dialog.
frmLoop::frmLoop(LoopForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName("frmLoop");
  setProperty("HelpContextID", LoopForm::kHelpContextId);
  setWindowTitle(LoopForm::kCaption);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("After running once, repeat these steps...", this), 0, 0, 1, 2);
  txtRepetitions = stepui::Box(this, "txtRepetitions");
  txtRepetitions->setText(stepui::Q(form_.RepetitionsText));
  grid->addWidget(txtRepetitions, 1, 0);
  grid->addWidget(new QLabel("...times", this), 1, 1);
  auto* column = new QVBoxLayout;
  auto button = [this, column](const char* name, const char* caption, const char* icon) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(QIcon::fromTheme(icon));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumWidth(100);
    column->addWidget(b);
    return b;
  };
  // These are tool buttons, which QDialog does not consider as its default button, so Enter does
  // not click OK by way of the dialog.
  connect(button("btnOK", "OK", "object-select-symbolic"), &QToolButton::clicked, this, [this] {
    form_.RepetitionsText = stepui::S(txtRepetitions->text());
    std::string message;
    const bool ok = form_.Ok(message);
    // Ok() may rewrite the text, so it is copied back before the message opens and the user sees
    // the resulting value behind it.
    txtRepetitions->setText(stepui::Q(form_.RepetitionsText));
    if (!message.empty())
      platform::ui().MsgBox(message, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    // Separate from the message test: a message alone does not keep the dialog open, only a false
    // result does.
    if (ok) accept();
  });
  connect(button("btnCancel", "Cancel", "process-stop"), &QToolButton::clicked, this, [this] {
    form_.Cancel();
    reject();
  });
  // Hands the button column to the grid, which then owns it; until here the layout has no parent.
  grid->addLayout(column, 0, 2, 3, 1);
  grid->setRowStretch(2, 1);
}
