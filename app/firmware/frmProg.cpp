/*
 * Shows a modal-style form for four firmware names and a COM port, and hands them to the upgrade
 * run. The constructor builds the widgets and then loads the saved settings into them; from then
 * on the widgets hold the current choice, and BoxConfiguration() reads them back for both sending
 * and saving. Settings are written when the window closes, not when an upgrade starts. Each way of
 * closing checks run_.Busy() first, so the window stays up while a run is using it.
 */
#include "firmware/frmProg.h"

#include <cstdint>

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ProgramEnd.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/Serial.h"
#include "platform/Ui.h"
#include "platform/qt/Pictures.h"
#include "shared/PathText.h"

using firmware::FirmwareBox;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Twips are 1/1440 inch, so at 96 dots per inch one pixel is 15 twips: 7755 gives 517 pixels and
// 600 gives 40. The division drops any remainder.
constexpr int Twips(int twips) { return twips / 15; }

}  // namespace

// The run is bound to the platform's serial port, dialogs and clock here, and takes over both
// callbacks by move, so viewLog and ending must not be used in the body.
frmProg::frmProg(QWidget* parent, firmware::BootTimings timings, firmware::UpgradeRun::LogViewer viewLog,
                 firmware::ProgramEnding ending)
    : QDialog(parent),
      run_(platform::serial(), platform::ui(), platform::clock(), timings, firmware::ErrorLogPath(), std::move(viewLog),
           std::move(ending)) {
  setProperty("HelpContextID", 28);
  setObjectName("frmProg");
  setWindowTitle("Upgrade 7350 Firmware");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* frame = new QGroupBox(this);
  frame->setObjectName("Frame2");
  auto* grid = new QGridLayout(frame);
  const char* labels[] = {"Marshalling Code:", "Main Channel DSP Code:", "Temperature Channel DSP Code:",
                          "Option Channel DSP Code:"};
  const char* boxNames[] = {"TxtMarshallingCode", "TxtChannelCode", "TxtTmpChannelCode", "TxtOpChannelCode"};
  const char* buttonNames[] = {"btnMarsh", "btnDsp", "btnTempDsp", "btnOpDsp"};
  std::array<QLineEdit*, 4> boxes{};
  // Row i of the grid, entry i of the three text arrays and the FirmwareBox with value i must all
  // mean the same firmware. Reordering one of them alone would make a button fill another row's
  // box.
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(labels[i], frame);
    auto* box = new QLineEdit(frame);
    box->setObjectName(boxNames[i]);
    box->setReadOnly(true);
    // Filled only by the choosers and the settings.
    box->setStyleSheet("QLineEdit { background: palette(window); color: #000080; }");
    auto* button = new QToolButton(frame);
    button->setObjectName(buttonNames[i]);
    button->setIcon(platform::ProgramPicture("imgOpen"));
    button->setToolTip("Choose the file");
    grid->addWidget(label, i, 0);
    grid->addWidget(box, i, 1);
    grid->addWidget(button, i, 2);
    boxes[static_cast<size_t>(i)] = box;
    chooserButtons[static_cast<size_t>(i)] = button;
    const auto which = static_cast<FirmwareBox>(i);
    // The box is captured by value because the loop variable is gone by the time the button is
    // clicked.
    connect(button, &QToolButton::clicked, this, [this, which] { ChooseFile(which); });
  }
  TxtMarshallingCode = boxes[0];
  TxtChannelCode = boxes[1];
  TxtTmpChannelCode = boxes[2];
  TxtOpChannelCode = boxes[3];

  auto* portRow = new QHBoxLayout;
  portRow->addWidget(new QLabel("COM port :", frame));
  for (int i = 0; i < 4; ++i) {
    // Button i stands for port i + 1, so OptionCom0 is labelled "COM 1". The buttons share one
    // parent, so Qt unchecks the others when one is checked.
    auto* option = new QRadioButton(Q("COM " + std::to_string(i + 1)), frame);
    option->setObjectName(Q("OptionCom" + std::to_string(i)));
    OptionCom[static_cast<size_t>(i)] = option;
    portRow->addWidget(option);
  }
  portRow->addStretch();
  grid->addLayout(portRow, 4, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  cmdProgram = new QPushButton(platform::ProgramPicture("imgGo"), "Send Upgrade", this);
  cmdProgram->setObjectName("cmdProgram");
  cmdExit = new QPushButton(QIcon::fromTheme("window-close"), "Close", this);
  cmdExit->setObjectName("cmdExit");
  for (QPushButton* b : {cmdProgram, cmdExit}) {
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, pressing
    // Enter in the window could start an upgrade.
    b->setAutoDefault(false);
    b->setIconSize(QSize(24, 24));
    b->setMinimumHeight(Twips(600));
  }
  connect(cmdProgram, &QPushButton::clicked, this,
          [this] { platform::AtEntryPoint("frmProg.CmdProgram_Click", [this] { CmdProgram_Click(); }); });
  connect(cmdExit, &QPushButton::clicked, this, [this] { CmdExit_Click(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdProgram);
  buttons->addWidget(cmdExit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(buttons);
  resize(Twips(7755), Twips(3645));
  setMinimumSize(Twips(7755), Twips(3645));
  // Has to come last, since it writes into the boxes and port buttons created above.
  Form_Load();
}

frmProg::~frmProg() = default;

void frmProg::Form_Load() {
  cfg_ = firmware::readSettings();
  TxtMarshallingCode->setText(Q(cfg_.MarshallingCode));
  TxtChannelCode->setText(Q(cfg_.ChannelCode));
  TxtTmpChannelCode->setText(Q(cfg_.TmpChannelCode));
  TxtOpChannelCode->setText(Q(cfg_.OpChannelCode));
  // SelectedPort must answer 1 to 4 here: the result less one indexes the four buttons without a
  // bounds check.
  OptionCom[static_cast<size_t>(firmware::SelectedPort(cfg_.ComPort) - 1)]->setChecked(true);
}

QLineEdit* frmProg::Box(FirmwareBox box) const {
  switch (box) {
    case FirmwareBox::Marshalling: return TxtMarshallingCode;
    case FirmwareBox::MainDsp: return TxtChannelCode;
    case FirmwareBox::TempDsp: return TxtTmpChannelCode;
    case FirmwareBox::OptionDsp: return TxtOpChannelCode;
  }
  // Reached only by a value outside the four enumerators.
  return TxtMarshallingCode;
}

void frmProg::ChooseFile(FirmwareBox box) {
  QLineEdit* edit = Box(box);
  // The folder of the firmware files the other boxes name.
  std::string lastFolder;
  // The first text containing a "/" wins, in the order listed, and the box being filled takes part
  // too. A bare file name gives no folder and is passed over.
  for (FirmwareBox other : {FirmwareBox::Marshalling, FirmwareBox::MainDsp, FirmwareBox::TempDsp, FirmwareBox::OptionDsp}) {
    const std::string text = S(Box(other)->text());
    if (lastFolder.empty() && text.find('/') != std::string::npos) lastFolder = TrimToDir(text);
  }
  const auto chosen = platform::ui().OpenFileDialog(firmware::ChooserOptions(box, S(edit->text()), lastFolder));
  // An empty list means nothing was chosen, and the box keeps its text.
  if (chosen.empty()) return;
  edit->setText(Q(firmware::ChosenBoxText(box, chosen.front())));
}

firmware::Configuration frmProg::BoxConfiguration() const {
  firmware::Configuration c;
  c.ComPort = static_cast<int16_t>(SelectedComPort());
  c.MarshallingCode = S(TxtMarshallingCode->text());
  c.ChannelCode = S(TxtChannelCode->text());
  c.TmpChannelCode = S(TxtTmpChannelCode->text());
  c.OpChannelCode = S(TxtOpChannelCode->text());
  return c;
}

int frmProg::SelectedComPort() const {
  for (size_t i = 0; i < OptionCom.size(); ++i)
    if (OptionCom[i]->isChecked()) return static_cast<int>(i) + 1;
  // With no button checked the port falls back to COM 1.
  return 1;
}

void frmProg::saveSettings() {
  // cfg_ is refreshed from the widgets first, so it matches what is written.
  cfg_ = BoxConfiguration();
  firmware::writeSettings(cfg_);
}

// The run gets what the window shows at the click, including choices not yet saved.
void frmProg::CmdProgram_Click() { run_.SendUpgrade(BoxConfiguration(), SelectedComPort()); }

void frmProg::CmdExit_Click() {
  // The run needs its port and this window until it has ended.
  if (run_.Busy()) return;
  saveSettings();
  hide();
}

void frmProg::reject() {
  // Escape closes as "Close" does, never in the middle of a run.
  CmdExit_Click();
}

void frmProg::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window open; nothing is saved in that case.
  if (run_.Busy()) {
    e->ignore();
    return;
  }
  saveSettings();
  e->accept();
}
