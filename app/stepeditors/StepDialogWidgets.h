#pragma once
// Widgets the step dialogs share: the sixteen termination rows over a
// form's rows, the control-output pairs, the button column (OK, Cancel,
// Previous Step, Next Step), the report of a refused check, and the small
// helpers that show a form's values without running the controls' own
// handling a second time.
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "stepeditors/StepForms.h"

namespace platform {
class Ui;
}

class QCheckBox;

namespace stepui {

QString Q(const std::string& s);
std::string S(const QString& s);

// Dark blue text of the dialogs' input controls.
void MarkInput(QWidget* w);
// A drop-down list with the given items.
QComboBox* List(const std::vector<std::string>& items, QWidget* parent, const char* name);
QComboBox* List(std::initializer_list<const char*> items, QWidget* parent, const char* name);
QLineEdit* Box(QWidget* parent, const char* name, bool centred = true);
// Shows the items and the position without signals (-1: nothing chosen).
void ShowList(QComboBox* box, const std::vector<std::string>& items, int position);
void ShowList(QComboBox* box, int position);
void ShowText(QLineEdit* box, const std::string& text);
// Yellow when the form's check coloured the control (by object name).
void ShowYellow(QWidget* w, const std::set<std::string>& yellow);

// The sixteen rows of "Jump to next step if...", in four AND groups
// joined by OR. Edits go straight into the rows; onChange follows every edit.
class ExitRowsPage : public QWidget {
 public:
  ExitRowsPage(stepforms::ExitRows& rows, const std::vector<std::string>& quantities, QWidget* parent);
  void Push(const std::set<std::string>& yellow);
  QCheckBox* Tick(int row) const { return chk_[static_cast<size_t>(row)]; }
  QComboBox* Quantity(int row) const { return qty_[static_cast<size_t>(row)]; }
  QLineEdit* Threshold(int row) const { return thr_[static_cast<size_t>(row)]; }

 private:
  stepforms::ExitRows& rows_;
  std::array<QCheckBox*, 16> chk_{};
  std::array<QComboBox*, 16> qty_{}, cond_{};
  std::array<QLineEdit*, 16> thr_{};
};

// The page in a scroll area of its own (the sixteen rows are tall).
QWidget* Scrolled(QWidget* page);

// "Output A/B/C" with On and Off; with `hint` the booster note below.
class OutputsPage : public QWidget {
 public:
  OutputsPage(std::array<bool*, 3> outputs, QWidget* parent, bool hint = true);
  void Push();

 private:
  std::array<bool*, 3> outputs_;
  std::array<QRadioButton*, 3> on_{}, off_{};
};

// The column of OK, Cancel, Previous Step and Next Step at the right of a
// step dialog. `ok(kind)` runs the form's OK handling (0 OK, 1 Next,
// 2 Previous) and returns whether the dialog may close.
QWidget* ButtonColumn(QDialog* dlg, std::function<bool(int)> ok, std::function<void()> cancel);

// The picture of a step kind in the step list and the signal picture of
// the normal step dialog: "constant", "ramp", "square", "triang", "rest",
// "imped", "loopstart", "loopend", "complex".
QIcon StepPicture(const std::string& kind);

// Shows a refused check as the step dialogs do: beep and one message box
// on `ui`.
void ReportFault(platform::Ui& ui, const stepforms::CheckFault& fault);

// The button column's OK handling for a step form: OK, Next or Previous
// on the form, the form shown again, a refusal reported on `ui`.
template <class Form>
std::function<bool(int)> FormOk(Form& form, platform::Ui& ui, std::function<void()> push) {
  return [&form, &ui, push](int kind) {
    stepforms::CheckFault fault;
    const bool ok = kind == 0 ? form.Ok(&fault) : kind == 1 ? form.Next(&fault) : form.Previous(&fault);
    push();
    if (!ok) ReportFault(ui, fault);
    return ok;
  };
}

// A step dialog's frame: its name, caption and fixed border, the tab
// strip (returned, empty) and the button column over the form; refusals
// are shown on `ui`.
template <class Form>
QTabWidget* StepDialogShell(QDialog* dlg, Form& form, platform::Ui& ui, const char* name, const char* caption,
                            std::function<void()> push) {
  dlg->setObjectName(name);
  dlg->setWindowTitle(caption);
  dlg->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint);
  auto* h = new QHBoxLayout(dlg);
  auto* tabs = new QTabWidget(dlg);
  tabs->setObjectName("tabOptions");
  QObject::connect(tabs, &QTabWidget::currentChanged, dlg, [&form](int i) { form.SelectedTab = i; });
  h->addWidget(tabs, 1);
  h->addWidget(ButtonColumn(dlg, FormOk(form, ui, std::move(push)), [&form] { form.Cancel(); }));
  return tabs;
}

// "Normal mode" and "Measure on change", bold, one group.
std::pair<QRadioButton*, QRadioButton*> RecordingOptions(QWidget* page);

}  // namespace stepui
