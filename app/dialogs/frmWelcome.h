#pragma once
// "Getting Started with Galvora!": the four steps before a test can run
// (a project, the hardware, a schedule, an experiment), each with a button
// that opens its tool and a tick that shows once the tool was used.
#include <QDialog>
#include <array>

#include "dialogs/DialogWindowsContext.h"
#include "dialogs/Welcome.h"

class QLabel;
class QPushButton;

class frmWelcome : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContextId = 0;
  explicit frmWelcome(const DialogWindowsContext& cx, QWidget* parent = nullptr);
  ~frmWelcome() override;

  QPushButton* btnProject = nullptr;
  QPushButton* btnNewHardware = nullptr;
  QPushButton* btnNewSchedule = nullptr;
  QPushButton* btnNewExp = nullptr;
  QLabel* img1 = nullptr;
  QLabel* img2 = nullptr;
  QLabel* img3 = nullptr;
  QLabel* img4 = nullptr;

  void btnProject_Click();
  void btnNewHardware_Click();
  void btnNewSchedule_Click();
  void btnNewExp_Click();
  void Form_Activate();
  // Shows tick n (1-4) and brings the guide to the front.
  void ShowTick(int n);
  bool TickShown(int n) const;

 protected:
  bool event(QEvent* e) override;

 private:
  DialogWindowsContext cx_;
  std::array<QLabel*, 4> ticks_{};
  dialogs::StartQuestionGate gate_;
};

namespace dialogs {
// Shows the guide kept in cx.open.welcome (one window: a second showing
// brings it up, ticks kept).
void ShowWelcomeWindow(const DialogWindowsContext& cx);
}  // namespace dialogs
