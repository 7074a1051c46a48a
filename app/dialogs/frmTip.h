#pragma once
// "Tip of the Day": one hint picked at random from the tips file beside the
// program, a button for another, and whether tips come up after start-up.
#include <QDialog>
#include <functional>

#include "dialogs/Tips.h"

class QCheckBox;
class QLabel;
class QPushButton;

class frmTip : public QDialog {
  Q_OBJECT

 public:
  // draw: the random source (tests); empty for one seeded from the clock.
  explicit frmTip(QWidget* parent = nullptr, std::function<double()> draw = {}, std::string tipsFile = {});

  QLabel* lblTipText = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdNextTip = nullptr;
  QCheckBox* chkLoadTipsAtStartup = nullptr;

  void cmdNextTip_Click();
  void cmdOK_Click();
  void chkLoadTipsAtStartup_Click();

 private:
  dialogs::TipOfDay tips_;
};
