// Every form in the program's window registry, opened as the menus open it
// in a frame whose document area shows 1280 x 800 pixels, on a screen of
// 1280 x 800: each window (document window or dialog) lies inside its work
// area, and no visible caption, button text or column heading is cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTextDocument>

#include "datafiles/DatBuilder.h"
#include "platform/ServiceSet.h"
#include "platform/QuietUi.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "platform/qt/QtStartup.h"
#include "session/SessionWindows.h"
#include "shared/WindowRegistry.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

// SetUp calls this to fill the registry app::Windows() hands out, and TearDown clears it again, so
// each test starts with a newly registered set of forms.
void RegisterProgramWindows(app::WindowRegistry& registry);

using testsupport::TempDir;

namespace {

constexpr int kWidth = 1280, kHeight = 800;

// The user's folders in a folder of the run's own, and a screen of
// 1280 x 800 pixels for the offscreen platform, before the application.
class Environment : public ::testing::Environment {
 public:
  // The variables must be in place before QApplication is built, since Qt picks its platform
  // plugin and screens in that constructor and does not look again.
  void SetUp() override {
    home = std::make_unique<TempDir>();
    setenv("HOME", home->Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (*home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*home / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (*home / "docs").c_str(), 1);
    const std::string screens = home->Write(
        "screens.json", R"({"screens": [{"name": "work", "x": 0, "y": 0, "width": 1280, "height": 800,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A platform the caller named other than plain "offscreen" is kept. The screen file then has
    // no effect, and the first test below tells whether the size still fits.
    if (!platform || std::string(platform) == "offscreen")
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    // QApplication keeps a reference to argc and uses argv for its whole life, so both are static
    // rather than locals of SetUp.
    static int argc = 1;
    static char arg0[] = "AllWindowsTest";
    static char* argv[] = {arg0, nullptr};
    platform::PrepareQtRuntimeDir();
    platform::InstallQtMessageFilter();
    app = std::make_unique<QApplication>(argc, argv);
    // On Unix the QApplication constructor adopts the user's locale, so this has to come after it.
    platform::KeepNumbersInCLocale();
    platform::UseIconTheme();
  }
  void TearDown() override {
    app.reset();
    home.reset();
  }
  std::unique_ptr<TempDir> home;
  std::unique_ptr<QApplication> app;
};
// GoogleTest takes ownership of the environment and deletes it. Registering from a static
// initialiser puts it in place before the tests run.
[[maybe_unused]] auto* gEnv = ::testing::AddGlobalTestEnvironment(new Environment);

// Answers every box as a user who declines would: Cancel, No, or OK where
// that is the only button; records the prompts.
struct DecliningUi : platform::QuietUi {
  std::vector<std::string> prompts;
  platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons, platform::MsgIcon,
                             const std::string&) override {
    prompts.push_back(prompt);
    using B = platform::MsgButtons;
    using R = platform::MsgResult;
    // YesNo and AbortRetryIgnore offer no Cancel, so they need cases of their own. A set of
    // buttons not named here gets Cancel.
    switch (buttons) {
      case B::OK: return R::OK;
      case B::YesNo: return R::No;
      case B::AbortRetryIgnore: return R::Abort;
      default: return R::Cancel;
    }
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string&, const std::string&) override {
    prompts.push_back(prompt);
    return std::nullopt;
  }
};

// The doubled ampersand is parked as character 1 so that removing the single ones cannot touch it:
// "&Cut && Paste" ends as "Cut & Paste".
QString Shown(QString text) {
  // "&Open" shows "Open"; "&&" shows "&".
  text.replace("&&", QChar(0x1));
  text.remove('&');
  text.replace(QChar(0x1), "&");
  return text;
}

// Appends one entry for each line that is too wide. Wrapped text, rich text and pictures are
// passed over, because the width of a plain line says nothing about whether they fit.
void CheckLabel(const QLabel& l, std::vector<std::string>& cut) {
  const QString text = l.text();
  if (text.isEmpty() || l.wordWrap() || Qt::mightBeRichText(text) || !l.pixmap().isNull()) return;
  // An indent of -1, Qt's default, counts as 0. With contents 100 wide, margin 2 and indent -1 the
  // room is 96, and a line of 97 still passes because of the one pixel allowed below.
  const int room = l.contentsRect().width() - 2 * l.margin() - std::max(l.indent(), 0);
  // QLabel treats "&" as a shortcut mark only when it has a buddy; without one the character is
  // drawn and must be measured.
  for (const QString& line : (l.buddy() ? Shown(text) : text).split('\n'))
    if (l.fontMetrics().horizontalAdvance(line) > room + 1)
      cut.push_back("label \"" + line.toStdString() + "\" (" + std::to_string(room) + " px)");
}

void CheckButton(const QPushButton& b, std::vector<std::string>& cut) {
  const QString text = Shown(b.text());
  if (text.isEmpty()) return;
  QStyleOptionButton opt;
  // initFrom copies only what every widget has, such as its state, font and rectangle, so the text
  // and icon are filled in by hand before the style is asked.
  opt.initFrom(&b);
  opt.text = b.text();
  opt.icon = b.icon();
  opt.iconSize = b.iconSize();
  const QRect contents = b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b);
  int need = b.fontMetrics().horizontalAdvance(text);
  // Four pixels are counted as the gap between icon and text: a text of 60 with an icon of 16
  // needs 80.
  if (!b.icon().isNull() && b.iconSize().width() > 0) need += b.iconSize().width() + 4;
  if (need > contents.width())
    cut.push_back("button \"" + text.toStdString() + "\" (" + std::to_string(contents.width()) + " px)");
}

void CheckHeader(const QHeaderView& h, std::vector<std::string>& cut) {
  if (h.orientation() != Qt::Horizontal || !h.model()) return;
  const QFontMetrics fm(h.font());
  const bool wraps = h.defaultAlignment() & Qt::TextWordWrap;
  for (int s = 0; s < h.count(); ++s) {
    if (h.isSectionHidden(s) || h.sectionSize(s) <= 0) continue;
    const QString text = h.model()->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    const int room = h.sectionSize(s) - 2 * h.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &h);
    bool fits = fm.horizontalAdvance(text) <= room;
    if (!fits && wraps) {
      // The height of 10000 lets the text wrap as far as it must. The width is still compared,
      // since a single word longer than the room cannot wrap and sticks out sideways.
      const QRect need = fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap | Qt::AlignCenter, text);
      fits = need.width() <= room && need.height() <= h.height();
    }
    if (!fits) cut.push_back("heading \"" + text.toStdString() + "\" (" + std::to_string(room) + " px)");
  }
}

// What is wrong with one window: where it lies, and what it cuts.
std::vector<std::string> Faults(QWidget& w, const QRect& placed, const QRect& area) {
  std::vector<std::string> faults;
  if (!area.contains(placed))
    faults.push_back("lies at " + std::to_string(placed.x()) + "," + std::to_string(placed.y()) + " " +
                     std::to_string(placed.width()) + "x" + std::to_string(placed.height()) + ", outside " +
                     std::to_string(area.width()) + "x" + std::to_string(area.height()));
  // isVisibleTo asks whether the child would show if w did, so controls on a hidden page or hidden
  // by the form are not measured.
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->isVisibleTo(&w)) CheckLabel(*l, faults);
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->isVisibleTo(&w)) CheckButton(*b, faults);
  for (QHeaderView* h : w.findChildren<QHeaderView*>())
    if (h->isVisibleTo(&w)) CheckHeader(*h, faults);
  return faults;
}

// Both ways a window can appear end in Record: modal dialogs through the ModalRunner hook, the
// others through CheckOpenWindows. The test sets current first, because Record files its results
// under that name.
class AllWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    outerUi_ = &platform::ui();
    platform::CurrentServices().ui = &ui;
    // Without frame and scroll bars the viewport is as large as the area itself, so forms get the
    // full 1280 x 800.
    mdi->setFrameShape(QFrame::NoFrame);
    mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.setCentralWidget(mdi);
    frame.setGeometry(0, 0, kWidth, kHeight);
    frame.show();
    platform::SetFrame(&frame, mdi);
    RegisterProgramWindows(app::Windows());
    // Nobody is there to close a dialog, so the runner shows it, measures it and returns Rejected.
    // It is hidden again so that CheckOpenWindows does not record it a second time.
    platform::ModalRunner() = [this](QDialog& d) {
      d.show();
      QApplication::processEvents();
      Record(d.objectName().isEmpty() ? d.windowTitle() : d.objectName(), d, d.frameGeometry(), Screen());
      d.hide();
      return int(QDialog::Rejected);
    };
  }
  // The runner captures this and the services point at the member ui, so both are undone before
  // the fixture goes.
  void TearDown() override {
    platform::ModalRunner() = nullptr;
    CloseAll();
    app::Windows().Clear();
    platform::SetFrame(nullptr, nullptr);
    platform::CurrentServices().ui = outerUi_;
  }
  static QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  void Record(const QString& name, QWidget& w, const QRect& placed, const QRect& area) {
    ++recorded;
    opened[current].push_back(name.toStdString() + " " + std::to_string(placed.width()) + "x" +
                              std::to_string(placed.height()));
    for (const std::string& f : Faults(w, placed, area)) faults.push_back(current + " / " + name.toStdString() + ": " + f);
  }
  // Every window now open: the document windows and those on their own.
  void CheckOpenWindows() {
    // Pending show, resize and layout events are delivered first; sizes read earlier could be
    // stale.
    QApplication::processEvents();
    // A document window's geometry is relative to the viewport, so it is compared with the
    // viewport's rectangle, whereas a top-level window is compared with the screen.
    for (QMdiSubWindow* sub : mdi->subWindowList())
      if (sub->isVisible() && sub->widget())
        Record(sub->widget()->objectName().isEmpty() ? sub->windowTitle() : sub->widget()->objectName(),
               *sub->widget(), sub->geometry(), mdi->viewport()->rect());
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != &frame && top->isVisible() && top->isWindow())
        Record(top->objectName().isEmpty() ? top->windowTitle() : top->objectName(), *top, top->frameGeometry(),
               Screen());
  }
  void CloseAll() {
    for (QMdiSubWindow* sub : mdi->subWindowList()) sub->close();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != &frame && top->isVisible()) top->close();
    // Windows that delete themselves on close only post that deletion. Sending it here removes
    // them before the next form opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A document for a form that only opens documents.
  std::string DocumentFor(const std::string& form) {
    if (form == "frmSetIP") return "0";
    if (form == "frmTableFra") {
      std::vector<dftest::FraPoint> pts(4);
      for (int k = 0; k < 4; ++k) pts[static_cast<size_t>(k)].point = static_cast<int16_t>(k + 1);
      return dir.Write("cell.fra", dftest::FraFile("5", pts));
    }
    if (form == "frmTextView") return dir.Write("notes.txt", "A line of notes\n");
    // The summary's 0, 2 and 3 agree with the Chan arguments and the three readings below; change
    // them together.
    SummaryArrayType s = dftest::Summary({{0, 2, 3}});
    dftest::DatBuilder b;
    b.Chan(0, 2).H(0x15, 3).H(0x23, 1);
    for (int k = 0; k < 3; ++k) b.Reading(100 + k, 50, true);
    return dir.Write("cell.dat", b.End().Finish(s));
  }

  TempDir dir;
  DecliningUi ui;
  platform::Ui* outerUi_ = nullptr;  // the Ui the test runs with, put back after
  testsupport::RecordingSettings store;
  // It takes the address of store, so store must be declared before it and is destroyed after it.
  testsupport::ScopedSettings scopedSettings{&store};
  QMainWindow frame;
  // setCentralWidget hands this to frame, which deletes it.
  QMdiArea* mdi = new QMdiArea;
  std::string current;
  int recorded = 0;
  std::map<std::string, std::vector<std::string>> opened;
  std::vector<std::string> faults;
};

// Checks the premise of the next test, which would prove little on a larger screen or document
// area.
TEST_F(AllWindows, TheScreenIsTheWorkAreaTheTestAsksFor) {
  EXPECT_EQ(Screen().size(), QSize(kWidth, kHeight));
  EXPECT_EQ(mdi->viewport()->size(), QSize(kWidth, kHeight));
}

TEST_F(AllWindows, EveryRegisteredWindowOpensInsideItsWorkAreaWithItsTextsWhole) {
  const std::vector<std::string> forms = app::Windows().FormNames();
  // An empty registry would let the loop below pass without opening anything.
  ASSERT_GT(forms.size(), 20u);
  for (const std::string& form : forms) {
    current = form;
    const app::WindowEntry* e = app::Windows().Form(form);
    ASSERT_NE(e, nullptr);
    // Taken before the form opens, because a modal dialog is recorded inside Show or Open, before
    // CheckOpenWindows runs.
    const int before = recorded;
    if (e->show)
      app::Windows().Show(form);
    else if (e->open)
      app::Windows().Open(form, DocumentFor(form));
    CheckOpenWindows();
    EXPECT_GT(recorded, before) << form << " showed no window";
    CloseAll();
  }
  // Faults are gathered over all forms and asserted once, so one run reports every form's faults.
  // The sizes are printed even when the test passes.
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  for (const auto& [form, windows] : opened) {
    std::string line = form + ":";
    for (const std::string& w : windows) line += " " + w;
    std::printf("%s\n", line.c_str());
  }
  EXPECT_TRUE(faults.empty()) << all;
}

}  // namespace
