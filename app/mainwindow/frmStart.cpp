/*
 * Builds a fixed-size dialog of three large buttons, each leading to a different way of beginning
 * work. The constructor lays out the rows from one table and connects each button to a public
 * handler. Every handler hides the dialog first, then uses cx_ to prepare the project and open the
 * next window. Two of them finish with the tip window when the settings ask for it.
 */
#include "frmStart.h"

#include <QLabel>
#include <QPushButton>

#include "experiment/Project.h"
#include "shared/FrameServices.h"
#include "shared/WindowRegistry.h"
#include "mainwindow/MainMenu.h"
#include "platform/Settings.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "platform/qt/Pictures.h"
#include "shared/TextHelpers.h"
#include "shared/Options.h"

using mainwindow::Twips;

// The buttons are created before the body runs because the row table copies their pointers; as
// children of the dialog they are deleted with it.
frmStart::frmStart(const MainWindowsContext& cx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      cx_(cx),
      btnGettingStarted_(new QPushButton(this)),
      btnCreateNew_(new QPushButton(this)),
      btnOpenPrev_(new QPushButton(this)) {
  setObjectName("frmStart");
  setWindowTitle("Galvora");
  setFixedSize(Twips(7740), Twips(4500));
  auto* welcome = new QLabel("Welcome to Galvora!", this);
  welcome->setObjectName("lblWelcome");
  welcome->setAlignment(Qt::AlignCenter);
  welcome->setGeometry(Twips(240), Twips(240), Twips(7215), Twips(555));
  welcome->setStyleSheet("color: white; background: #00007f; border: 1px solid black;"
                         " font-family: 'Times New Roman'; font-size: 21pt; font-weight: bold;");
  struct Row {
    QPushButton* button;
    const char* name;
    int top;
    const char* heading;
    const char* text;
    const char* picture;
  };
  // Tops step by 1080 twips and a button is 975 high, so 105 stay free between rows; the last ends
  // at 3240 + 975 = 4215, inside the window's 4500.
  const Row rows[] = {
      {btnGettingStarted_, "btnGettingStarted", 1080, "Getting started...",
       "Press this button for a simple step-by-step window which willl guide you through the operation of this "
       "software and allow you to easily set up and run an experiment.",
       "imgGettingStarted"},
      {btnCreateNew_, "btnCreateNew", 2160, "Create a new project...",
       "Press this button to create a new project. Schedules and experiment files can then be created and added to "
       "this project.",
       "imgNew"},
      {btnOpenPrev_, "btnOpenPrev", 3240, "Open your previous project...",
       "If you have already created and saved a Galvora project then it can be opened again by pressing this button.",
       "imgOpen"},
  };
  for (const Row& r : rows) {
    r.button->setObjectName(r.name);
    r.button->setGeometry(Twips(240), Twips(r.top), Twips(1275), Twips(975));
    r.button->setIcon(platform::ProgramPicture(r.picture));
    r.button->setIconSize(QSize(48, 48));
    auto* heading = new QLabel(r.heading, this);
    heading->setGeometry(Twips(1620), Twips(r.top), Twips(5800), Twips(300));
    heading->setStyleSheet("font-weight: bold;");
    auto* text = new QLabel(r.text, this);
    text->setWordWrap(true);
    // The 20 is added after the conversion, so it is in pixels; it moves the text down from the
    // top it shares with the heading.
    text->setGeometry(Twips(1620), Twips(r.top) + 20, Twips(5800), Twips(675));
  }
  connect(btnGettingStarted_, &QPushButton::clicked, this, [this] { btnGettingStarted_Click(); });
  connect(btnCreateNew_, &QPushButton::clicked, this, [this] { btnCreateNew_Click(); });
  connect(btnOpenPrev_, &QPushButton::clicked, this, [this] { btnOpenPrev_Click(); });
}

void frmStart::btnGettingStarted_Click() {
  hide();
  cx_.project.SetLastSaveLocation("");
  cx_.windows.Show("frmWelcome");
}

void frmStart::btnCreateNew_Click() {
  hide();
  cx_.project.SetLastSaveLocation("");
  cx_.showNewProjectSettings();
  if (GetShowTipOfDay(platform::settings())) cx_.windows.Show("frmTip");
}

void frmStart::btnOpenPrev_Click() {
  hide();
  // The path is trimmed before the test, so a setting of blanks only counts as no previous
  // project.
  std::string previous = TrimString(platform::settings().Get(kSectionMisc, "PreviousProjectPath", ""));
  if (previous.empty()) {
    cx_.project.CreateDefault(cx_.dataFolder());
  } else {
    platform::ui().SetStatusText(" Loading previous project '" + previous + "'...");
    // The result is kept so that the status text is cleared after success and failure alike,
    // before the fallback to a default project.
    bool loaded = cx_.project.Load(previous);
    platform::ui().SetStatusText("");
    if (!loaded) cx_.project.CreateDefault(cx_.dataFolder());
  }
  cx_.windows.Show("frmProject");
  if (GetShowTipOfDay(platform::settings())) cx_.windows.Show("frmTip");
}
