#include "graph/frmGraphDisplay.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "graph/GraphServices.h"
#include "graph/QtGraphPrinter.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/PrinterSettings.h"
#include "shared/GraphOptions.h"

namespace {

QString Css(int32_t bgr) {
  return QString("#%1%2%3")
      .arg(bgr & 0xFF, 2, 16, QChar('0'))
      .arg((bgr >> 8) & 0xFF, 2, 16, QChar('0'))
      .arg((bgr >> 16) & 0xFF, 2, 16, QChar('0'));
}

int Px(double twips) { return static_cast<int>(twips / 15); }

}  // namespace

frmGraphDisplay* frmGraphDisplay::Create(const graph::GraphContext& context) {
  auto* w = new frmGraphDisplay(context);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  // A share of the area the window opens in (the document area in the
  // frame, else the screen's work area) by the graph width option.
  QMdiArea* mdi = platform::FrameMdiArea();
  const QSize avail = mdi ? mdi->viewport()->size() : platform::WorkAreaOf(*w).size();
  const double share = graph::GraphWindowFraction(context.options.GraphWidth);
  w->resize(static_cast<int>(avail.width() * share), static_cast<int>(avail.height() * share));
  if (QMdiSubWindow* sub = platform::AddDocumentWindow(w)) {
    sub->setWindowIcon(platform::ProgramPicture("x-office-drawing"));
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->hide();
  }
  w->Load();
  return w;
}

frmGraphDisplay::frmGraphDisplay(const graph::GraphContext& context, QWidget* parent)
    : QWidget(parent), graph::GraphDisplay(context) {
  setProperty("HelpContextID", 16);
  setObjectName("frmGraphDisplay");
  setWindowTitle("Graph");
  auto chart = std::make_unique<graph::QtChart>(this);
  qtChart_ = chart.get();
  SetChart(std::move(chart));
  qtChart_->View()->setContextMenuPolicy(Qt::NoContextMenu);
  lblChart1Data = new QLabel(this);
  lblChart1Data->setObjectName("lblChart1Data");
  lblLoading = new QLabel("Loading data, please wait...", this);
  lblLoading->setObjectName("lblLoading");
  QFont f = lblLoading->font();
  f.setPointSize(12);
  f.setBold(true);
  lblLoading->setFont(f);
  lblLoading->setAlignment(Qt::AlignCenter);
  scrCursor = new QScrollBar(Qt::Horizontal, this);
  scrCursor->setObjectName("scrCursor");
  scrCursor->setRange(1, 1);
  scrCursor->setPageStep(10);
  scrCursor->setValue(1);
  prgLoading = new QProgressBar(this);
  prgLoading->setObjectName("prgLoading");
  prgLoading->setRange(0, 100);
  prgLoading->hide();
  btnCancelLoad = new QPushButton(platform::ProgramPicture("process-stop"), "Cancel", this);
  btnCancelLoad->setObjectName("btnCancelLoad");
  btnCancelLoad->hide();
  connect(btnCancelLoad, &QPushButton::clicked, this,
          [this] { Context().data().CancelLoad(*this); });
  // The data cursor follows the mouse and the cursor bar; the bar set from
  // the mouse pick does not step the cursor again.
  qtChart_->MouseMoved = [this](int button, int shift, int px, int py) {
    Context().data().CursorMouseMove(*this, button, shift, px, py);
  };
  connect(scrCursor, &QScrollBar::valueChanged, this, [this](int v) {
    if (!ignoreCursorChange_) Context().data().CursorBarChange(*this, v);
  });
  qtChart_->View()->hide();
  lblChart1Data->hide();
  scrCursor->hide();
  setAutoFillBackground(true);
  resize(640, 400);
}

frmGraphDisplay::~frmGraphDisplay() = default;

QMdiSubWindow* frmGraphDisplay::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void frmGraphDisplay::ShowWindow() {
  if (QMdiSubWindow* sub = SubWindow()) {
    sub->show();
    if (QMdiArea* mdi = sub->mdiArea()) mdi->setActiveSubWindow(sub);
  }
  show();
  // The window takes the keyboard: a modal dialog that opened it (Data File
  // Information's View Graph) gives the focus back, when it closes, to the
  // widget that last held it, and that widget's window would become the
  // active one again, over this graph.
  setFocus(Qt::OtherFocusReason);
}

void frmGraphDisplay::ControlsChanged() {
  const graph::GraphWindowControls& c = Controls();
  setWindowTitle(QString::fromStdString(c.caption));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(Css(c.backColour)));
  setPalette(pal);
  lblLoading->setText(QString::fromStdString(c.loadingCaption));
  // A style sheet set again restyles its control: only a change is set.
  auto setSheet = [](QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
  };
  setSheet(lblLoading, QString("color: %1; background: transparent;").arg(Css(c.loadingForeColour)));
  lblLoading->setVisible(c.loadingVisible);
  QFont f = lblChart1Data->font();
  f.setPointSize(std::max<int>(c.dataLabelFontSize, 1));
  lblChart1Data->setFont(f);
  setSheet(lblChart1Data,
           QString("color: %1; background: %2;").arg(Css(c.dataLabelForeColour), Css(c.dataLabelBackColour)));
  lblChart1Data->setVisible(c.dataLabelVisible);
  lblChart1Data->setText(QString::fromStdString(c.dataLabelCaption));
  ignoreCursorChange_ = true;
  scrCursor->setRange(1, std::max<int32_t>(c.cursorBarMax, 1));
  scrCursor->setPageStep(std::max<int32_t>(c.cursorBarLargeChange, 1));
  scrCursor->setValue(c.cursorBarValue);
  ignoreCursorChange_ = false;
  scrCursor->setVisible(c.cursorBarVisible);
  // The bar shows its new value at the window's next paint: set while it
  // shows it would paint itself, and what lies under it, at once, at every
  // step of a load.
  prgLoading->setUpdatesEnabled(false);
  prgLoading->setValue(std::clamp<int32_t>(c.loadProgress, 0, 100));
  prgLoading->setUpdatesEnabled(true);
  prgLoading->setVisible(c.loadProgressVisible);
  btnCancelLoad->setVisible(c.loadProgressVisible);
  qtChart_->View()->setVisible(qtChart_->Visible());
  if (c.visible && !isVisible()) ShowWindow();
}

bool frmGraphDisplay::IsMinimized() const {
  if (QMdiSubWindow* sub = SubWindow()) return sub->isMinimized();
  return isMinimized();
}

graph::GraphWindowMetrics frmGraphDisplay::Metrics() const {
  graph::GraphWindowMetrics m;
  m.innerWidth = width() * 15.0;
  m.innerHeight = height() * 15.0;
  m.outerWidth = (SubWindow() ? SubWindow()->width() : frameGeometry().width()) * 15.0;
  m.dataLabelHeight = 255;
  m.cursorBarHeight = 255;
  m.loadingWidth = 3435 * 1.4;
  m.loadingHeight = 375 * 1.4;
  return m;
}

void frmGraphDisplay::PlaceControls(const graph::GraphWindowLayout& l) {
  auto place = [](QWidget* w, const graph::TwipRect& r) {
    // A window too small for the layout keeps the control's last size.
    if (r.width <= 0 || r.height <= 0) return;
    w->setGeometry(Px(r.left), Px(r.top), Px(r.width), Px(r.height));
  };
  place(qtChart_->View(), l.chart);
  place(lblChart1Data, l.dataLabel);
  place(scrCursor, l.cursorBar);
  place(lblLoading, l.loading);
  // The load's progress below the loading label, its Cancel below that.
  if (l.loading.width > 0 && l.loading.height > 0) {
    const int left = Px(l.loading.left), top = Px(l.loading.top + l.loading.height);
    const int width = Px(l.loading.width);
    prgLoading->setGeometry(left, top + 6, width, prgLoading->sizeHint().height());
    const QSize button = btnCancelLoad->sizeHint();
    btnCancelLoad->setGeometry(left + (width - button.width()) / 2, prgLoading->geometry().bottom() + 8,
                               button.width(), button.height());
  }
}

void frmGraphDisplay::WindowUnloaded() {
  if (QMdiSubWindow* sub = SubWindow()) {
    sub->hide();
    sub->deleteLater();
  } else {
    hide();
    deleteLater();
  }
}

void frmGraphDisplay::RequestClose() {
  if (QMdiSubWindow* sub = SubWindow())
    sub->close();
  else
    close();
  // A window never shown gets no close event: it unloads here.
  if (!Unloaded() && !isVisible() && !closing_) GraphDisplay::RequestClose();
}

void frmGraphDisplay::BringFrameToFront() {
  if (QWidget* frame = platform::FrameWindow()) frame->raise();
}

std::unique_ptr<graph::GraphPrinter> frmGraphDisplay::OpenPrinter() {
  return std::make_unique<graph::QtGraphPrinter>(Context().printer ? *Context().printer : ownPrinter_);
}

void frmGraphDisplay::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!Unloaded()) Resize();
}

void frmGraphDisplay::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!Unloaded()) Activate();
}

void frmGraphDisplay::closeEvent(QCloseEvent* e) {
  if (Unloaded()) return;
  closing_ = true;
  const bool go = QueryUnload();
  closing_ = false;
  if (!go) {
    e->ignore();
    return;
  }
  e->accept();
  Unload();
}

void frmGraphDisplay::contextMenuEvent(QContextMenuEvent* e) {
  // A right-click anywhere in the window makes it the pop-up's target and
  // opens the pop-up; only one on the chart sets which entries are
  // greyed, one elsewhere leaves them as they were last set.
  QWidget* view = qtChart_->View();
  const bool onChart = !view->isHidden() && view->rect().contains(view->mapFrom(this, e->pos()));
  Context().popUp = Handle();
  QWidget* frame = platform::FrameWindow();
  auto* menu = frame ? frame->findChild<QMenu*>("mnuGraphPopUp") : nullptr;
  if (!menu) return;
  if (!onChart) {
    menu->popup(e->globalPos());
    return;
  }
  const PopUpEntries on = PopUpEnabling();
  const std::pair<const char*, bool> entries[] = {{"mnuGraphResetZoom", on.resetZoom},
                                                  {"mnuGraphZoomUp", on.zoomUp},
                                                  {"mnuGraphScrollTime", on.scrollTime},
                                                  {"mnuGraphCalc", on.calculation},
                                                  {"mnuGraphFilter", on.filter}};
  // The entries as the menu shows them, sub-menus included, wherever
  // their objects are kept.
  std::function<void(QMenu&)> grey = [&](QMenu& m) {
    for (QAction* a : m.actions()) {
      for (const auto& [name, enabled] : entries)
        if (a->objectName() == QLatin1String(name)) a->setEnabled(enabled);
      if (a->menu()) grey(*a->menu());
    }
  };
  grey(*menu);
  menu->popup(e->globalPos());
}
