#pragma once
// The calibration window with its script controls, offscreen in a main
// frame of its own, for window tests: made on construction (the hardware
// list fills its unit list then), closed on destruction. YieldHookUi lets
// a test act at the program's yields (a script's waits), as a user clicks
// while a script waits.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>

#include "calscripts/frmCalibScript.h"
#include "caltables/frmCalib.h"
#include "platform/qt/Frame.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/WindowContexts.h"

namespace calscripttest {

// A scripted Ui that calls onYield at each yield, while none runs already.
template <class Base>
struct YieldHookUi : Base {
  void DoEvents() override {
    Base::DoEvents();
    if (!onYield || inHook_) return;
    inHook_ = true;
    onYield();
    inHook_ = false;
  }
  std::function<void()> onYield;

 private:
  bool inHook_ = false;
};

class CalibScriptWindow {
 public:
  CalibScriptWindow() {
    testsupport::QtTestApp();
    frame_ = std::make_unique<QMainWindow>();
    auto* mdi = new QMdiArea(frame_.get());
    frame_->setCentralWidget(mdi);
    frame_->resize(1100, 900);
    platform::SetFrame(frame_.get(), mdi);
    RegisterCalibrationWindows(registry_, ProgramCaltablesWindowsContext());
    RegisterCalibrationScriptWindows(registry_, ProgramCalscriptsWindowsContext());
    if (registry_.Show("frmCalib")) w = frmCalib::Instance(ProgramCaltablesWindowsContext());
    if (w) s = w->findChild<frmCalibScript*>();
  }
  ~CalibScriptWindow() {
    registry_.Close("frmCalib");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetFrame(nullptr, nullptr);
    frame_.reset();
  }
  CalibScriptWindow(const CalibScriptWindow&) = delete;
  CalibScriptWindow& operator=(const CalibScriptWindow&) = delete;

  std::vector<std::string> Progress() const {
    std::vector<std::string> out;
    for (int i = 0; i < w->lstProgress()->count(); ++i) out.push_back(w->lstProgress()->item(i)->text().toStdString());
    return out;
  }
  bool Shows(const std::string& line) const {
    for (const auto& l : Progress())
      if (l == line) return true;
    return false;
  }
  // Fills the script controls for a Start on the first unit of the list.
  void Prepare(const std::string& script, const std::string& serial, const std::string& logFolder, bool autoMode) {
    s->txtScript->setText(QString::fromStdString(script));
    s->txtSerial->setText(QString::fromStdString(serial));
    s->txtSerialPath->setText(QString::fromStdString(logFolder));
    (autoMode ? s->optAuto : s->optManual)->setChecked(true);
  }
  // What a user can reach between runs: Start, the unit list and Close.
  bool Idle() const {
    return s->btnStart->isEnabled() && w->cboUnit()->isEnabled() && w->button("btnClose")->isEnabled();
  }

  frmCalib* w = nullptr;
  frmCalibScript* s = nullptr;

 private:
  std::unique_ptr<QMainWindow> frame_;
  app::WindowRegistry registry_;
};

}  // namespace calscripttest
