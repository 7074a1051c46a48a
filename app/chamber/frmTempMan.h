#pragma once
// "Temperature Sweep Progress": the window of one temperature sweep, an MDI
// child showing the sweep's progress grid and caption, with Stop Tests.
// The sweep itself (TemperatureSweep) runs on its own timers; the window
// only shows it, lays itself out and tells the sweep when it goes.
#include <memory>
#include <string>

#include <QWidget>

#include "chamber/ChamberWindowsContext.h"
#include "chamber/TemperatureSweep.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace app {
class WindowRegistry;
}

class frmTempMan : public QWidget, public chamber::SweepView {
  Q_OBJECT

 public:
  // A new sweep window for the experiment file, shown in the frame's
  // document area with the caption "Temperature Sweep Progress - " and the
  // file's name; the sweep starts one second later.
  static frmTempMan* Open(const std::string& experimentFile, chamber::TemperatureControl& control,
                          chamber::SweepRuns& runs, const chamber::SweepContext& context);
  // The same with the chamber driver, run control and sweep context of
  // `cx`.
  static frmTempMan* Open(const std::string& experimentFile, const ChamberWindowsContext& cx);
  ~frmTempMan() override;

  chamber::TemperatureSweep& Sweep() { return *sweep_; }

  QTableWidget* grdData = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* imgIcon = nullptr;

  void Form_Resize();

  // ---- SweepView ------------------------------------------------------
  void CaptionChanged() override;
  void GridShapeChanged() override;
  void CellChanged(int row, int column) override;
  void LayOut() override { Form_Resize(); }
  void CloseWindow() override;
  // Stop Tests has nothing left to stop.
  void SweepFinished() override;
  // Between temperatures the sweep window stays in front of the project
  // window, which filing the point's data files may have brought forward.
  void PointEnded() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  explicit frmTempMan(std::shared_ptr<chamber::TemperatureSweep> sweep);
  // The window as the frame shows it: the MDI sub-window, or the window
  // itself without a frame.
  QWidget* Outer();
  static QString ShownCell(int column, const std::string& text);
  // The windows of sweeps that have finished go when a new sweep opens.
  static void CloseFinishedSweeps();
  void FitHeadings();
  // Pixels a heading's text leaves free of its column (the section's margins).
  static constexpr int kHeadingMargin = 8;

  std::shared_ptr<chamber::TemperatureSweep> sweep_;
  bool closing_ = false;
};

// Registers "frmTempMan" (open: a sweep of the experiment file) and puts
// the context's chamber driver binding in place of the null services.
void RegisterTempManWindows(app::WindowRegistry& registry, const ChamberWindowsContext& cx);
