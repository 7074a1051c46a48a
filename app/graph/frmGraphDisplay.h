#pragma once
// The graph window: a document window of the main frame over the graph
// window's procedures (graph::GraphDisplay), drawing its chart with Qt
// Charts, with the read-out line, the loading label and the cursor bar.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include "graph/GraphDisplay.h"
#include "graph/QtChart.h"
#include "platform/PrinterSettings.h"

class QMdiSubWindow;

class frmGraphDisplay : public QWidget, public graph::GraphDisplay {
 public:
  // A new graph window, in the frame's document area when there is one,
  // working with the context; it deletes itself when unloaded.
  static frmGraphDisplay* Create(const graph::GraphContext& context);
  explicit frmGraphDisplay(const graph::GraphContext& context, QWidget* parent = nullptr);
  ~frmGraphDisplay() override;

  graph::QtChart& Chart() { return *qtChart_; }
  QLabel* lblChart1Data = nullptr;
  QLabel* lblLoading = nullptr;
  QScrollBar* scrCursor = nullptr;
  // A historic load's progress and its Cancel, under the loading label.
  QProgressBar* prgLoading = nullptr;
  QPushButton* btnCancelLoad = nullptr;

  // Shows the window (its document window too).
  void ShowWindow();

 protected:
  void ControlsChanged() override;
  bool IsMinimized() const override;
  graph::GraphWindowMetrics Metrics() const override;
  void PlaceControls(const graph::GraphWindowLayout& layout) override;
  void WindowUnloaded() override;
  void RequestClose() override;
  void BringFrameToFront() override;
  std::unique_ptr<graph::GraphPrinter> OpenPrinter() override;

  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  QMdiSubWindow* SubWindow() const;
  graph::QtChart* qtChart_ = nullptr;
  bool closing_ = false;
  bool ignoreCursorChange_ = false;
  // What a print uses when the context names no program printer settings.
  platform::PrinterSettings ownPrinter_;
};
