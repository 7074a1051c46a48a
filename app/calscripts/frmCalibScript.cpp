/*
 * Builds the script controls inside a calibration window and runs a script from them. Start copies
 * the controls' values into StartInputs, fills a ProgramScriptHost with callbacks that write back
 * to the window, and calls StartScript, which uses both until it returns. Stop only raises a flag
 * in the shared calibration state. An event filter on the window holds back closing during a run,
 * saves the settings and ends the station conversation on a permitted close, and handles Enter.
 * RegisterCalibrationScriptWindows attaches one such object to each window that makes the
 * registered call.
 */
#include "calscripts/frmCalibScript.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "calscripts/CalStart.h"
#include "calscripts/ProgramScriptHost.h"
#include "calscripts/StationLink.h"
#include "caltables/CalibrationWindowCalls.h"
#include "experiment/Project.h"
#include "platform/ProgramEnd.h"
#include "platform/Settings.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Pictures.h"
#include "platform/qt/WindowLife.h"
#include "shared/DbgTrace.h"
#include "shared/FrameServices.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "shared/RunningExperiments.h"
#include "shared/WindowRegistry.h"

// The window is the QObject parent, so it deletes this object along with itself. The area must
// already have a layout, because the group box is added to it without a check.
frmCalibScript::frmCalibScript(QWidget& window, QWidget& area, CalibrationWindowSide& side,
                               const CalibrationScriptWindowsContext& cx)
    : QObject(&window), window_(window), side_(side), cx_(cx), run_(cx.run), runs_(cx.runs) {
  auto* box = new QGroupBox("Calibration script", &area);
  area.layout()->addWidget(box);
  auto* g = new QGridLayout(box);
  // Takes the edit pointer by reference so that one helper can fill the different member fields. A
  // null browse button leaves the third column of that row empty.
  const auto row = [&](int r, const char* label, QLineEdit*& edit, const char* name, QPushButton* browse) {
    g->addWidget(new QLabel(label, box), r, 0);
    edit = new QLineEdit(box);
    edit->setObjectName(name);
    g->addWidget(edit, r, 1);
    if (browse) g->addWidget(browse, r, 2);
  };
  auto* btnScript = new QPushButton(platform::ProgramPicture("document-open"), "Browse...", box);
  btnScript->setObjectName("btnScript");
  btnScript->setToolTip("Choose a script file to run...");
  auto* btnSerialPath = new QPushButton(platform::ProgramPicture("folder-open"), "Browse...", box);
  btnSerialPath->setObjectName("btnSerialPath");
  btnSerialPath->setToolTip("Select a Directory");
  row(0, "Script file :", txtScript, "txtScript", btnScript);
  row(1, "Serial No. :", txtSerial, "txtSerial", nullptr);
  row(2, "Path :", txtSerialPath, "txtSerialPath", btnSerialPath);
  // The log folder is only ever chosen with the folder picker, so its box
  // is drawn greyed like the window's face.
  txtSerialPath->setReadOnly(true);
  QPalette greyed = txtSerialPath->palette();
  greyed.setColor(QPalette::Base, greyed.color(QPalette::Button));
  txtSerialPath->setPalette(greyed);
  const std::string dataFolder = cx_.dataFolder();
  txtScript->setText(
      QString::fromStdString(platform::settings().Get("Cal", "Scriptfile", JoinPath(dataFolder, "script.txt"))));
  txtSerialPath->setText(QString::fromStdString(platform::settings().Get("Cal", "SerialPath", dataFolder)));

  auto* mode = new QGroupBox("Mode", box);
  auto* ml = new QHBoxLayout(mode);
  optAuto = new QRadioButton("Auto (DDE)", mode);
  optAuto->setObjectName("optAuto");
  optManual = new QRadioButton("Manual", mode);
  optManual->setObjectName("optManual");
  // Both radio buttons share the parent "mode", which makes Qt treat them as exclusive, so Start
  // needs to read optAuto alone.
  optAuto->setChecked(true);
  ml->addWidget(optAuto);
  ml->addWidget(optManual);
  g->addWidget(mode, 3, 0, 1, 2);
  g->addWidget(new QLabel("DDE message :", box), 4, 0);
  txtClient = new QLineEdit(box);
  txtClient->setObjectName("txtClient");
  txtClient->setReadOnly(true);
  g->addWidget(txtClient, 4, 1);

  btnStart = new QPushButton(platform::ProgramPicture("media-playback-start"), "Start running script", box);
  btnStart->setObjectName("btnStart");
  btnStart->setToolTip("Click here to start running the calibration script");
  btnStart->setDefault(true);  // Enter in the window starts the script
  btnStop = new QPushButton(platform::ProgramPicture("media-playback-stop"), "Stop running script", box);
  btnStop->setObjectName("btnStop");
  btnStop->setToolTip("Click here to stop running the calibration script");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnStart);
  buttons->addWidget(btnStop);
  buttons->addStretch();
  g->addLayout(buttons, 5, 0, 1, 3);
  g->setColumnStretch(1, 1);

  connect(btnStart, &QPushButton::clicked, this,
          [this] { platform::AtEntryPoint("frmCalibScript.btnStart_Click", [this] { btnStart_Click(); }); });
  connect(btnStop, &QPushButton::clicked, this, [this] { btnStop_Click(); });
  connect(btnScript, &QPushButton::clicked, this, [this] { btnScript_Click(); });
  connect(btnSerialPath, &QPushButton::clicked, this, [this] { btnSerialPath_Click(); });
  // The filter sees what is delivered to the window itself. A key press gets there only after the
  // focused control has ignored it, so a control that uses Enter keeps it.
  window.installEventFilter(this);
}

// The script file and log folder are kept for the next window.
void frmCalibScript::SaveSettings() const {
  platform::settings().Set("Cal", "Scriptfile", txtScript->text().toStdString());
  platform::settings().Set("Cal", "SerialPath", txtSerialPath->text().toStdString());
}

bool frmCalibScript::eventFilter(QObject* watched, QEvent* event) {
  // The window's state must outlive the run: closing waits for its end.
  if (watched == &window_ && event->type() == QEvent::Close && run_.running) {
    // A close event starts out accepted and returning true only stops its delivery, so without
    // ignore() Qt would go on to close the window.
    event->ignore();
    platform::ui().MsgBox("A calibration script is running. Stop it before closing the window.",
                          platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return true;
  }
  // The conversation with the station ends with the window: the station
  // may then take its calibrator off the channel it stood in for.
  if (watched == &window_ && event->type() == QEvent::Close) {
    // This branch does not return true: the event travels on and the window closes normally after
    // the settings are stored.
    SaveSettings();
    cx_.station.Terminate(calscripts::kStationApplication, calscripts::kStationTopic);
  }
  // Enter that no control of the window took clicks the button that has
  // the focus, or else Start, the window's default button.
  if (watched == &window_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter on the numeric keypad carries KeypadModifier; unless it is masked out, the NoModifier
    // test would reject that key.
    const auto mods = static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
      auto* focused = qobject_cast<QPushButton*>(window_.focusWidget());
      // While a script runs Start is disabled, so Enter without a focused button clicks nothing,
      // yet the key still counts as handled.
      QPushButton* target = focused && window_.isAncestorOf(focused) ? focused : btnStart;
      if (target->isEnabled() && target->isVisibleTo(&window_)) target->click();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void frmCalibScript::btnSend_Click() {
  try {
    cx_.station.Poke("labview", "dde", "setup", txtClient->text().toStdString());
  } catch (const platform::DdeError& e) {
    platform::ui().MsgBox(std::string("Send DDE : ") + e.what(), platform::MsgButtons::OK, platform::MsgIcon::Critical);
  }
}

void frmCalibScript::btnReceive_Click() {
  try {
    // The text box is changed only once Request has returned, so a failed transfer leaves the
    // earlier text in place.
    txtClient->setText(QString::fromStdString(cx_.station.Request("labview", "dde", "read")));
  } catch (const platform::DdeError& e) {
    platform::ui().MsgBox(std::string("Receive DDE : ") + e.what(), platform::MsgButtons::OK,
                          platform::MsgIcon::Critical);
  }
}

// Interrupts nothing by itself: the run ends when the code waiting or stepping through the script
// next reads the flag.
void frmCalibScript::btnStop_Click() { cx_.state.StopScript = true; }

void frmCalibScript::btnScript_Click() {
  platform::FileDialogOptions opt;
  opt.title = "Choose a script file to run...";
  opt.filter = "Cal Script Files (*.txt)|*.txt|All Files (*.*)|*.*";
  const std::string current = txtScript->text().toStdString();
  // A bare "script.txt" has no folder part to start in, so the dialog opens in the data folder;
  // "cal/script.txt" opens in its own folder.
  const bool hasFolder = current.find_first_of("/\\") != std::string::npos;
  opt.initialDir = hasFolder ? TrimToDir(current) : cx_.dataFolder();
  auto files = platform::ui().OpenFileDialog(opt);
  // A cancelled dialog returns no files, and the path already in the box stays.
  if (!files.empty()) txtScript->setText(QString::fromStdString(files.front()));
}

void frmCalibScript::btnSerialPath_Click() {
  std::string folder = platform::ui().FolderDialog("Select a Directory", txtSerialPath->text().toStdString());
  if (!folder.empty()) txtSerialPath->setText(QString::fromStdString(folder));
}

void frmCalibScript::btnStart_Click() {
  // The button is disabled during a run, but run_ is session state, so a script started from
  // another calibration window is caught here too.
  if (run_.running) {
    platform::ui().MsgBox("A calibration script is running already.", platform::MsgButtons::OK,
                          platform::MsgIcon::Exclamation);
    return;
  }
  SaveSettings();

  // The inputs are taken as values before the run, so later edits in the text boxes do not reach a
  // script already under way.
  calscripts::StartInputs in;
  in.serial = txtSerial->text().toStdString();
  in.serialPath = txtSerialPath->text().toStdString();
  in.scriptFile = txtScript->text().toStdString();
  in.autoMode = optAuto->isChecked();
  in.unit = static_cast<int16_t>(side_.SelectedUnit());
  in.appDataFolder = GetPathAppData();
  in.programFolder = GetProgramFolder();

  // The host and the inputs live on this stack frame, so StartScript must be finished with both by
  // the time it returns.
  calscripts::ProgramScriptHost host(cx_.state, cx_.station, side_.context(), runs_, cx_.project, platform::clock(),
                                    platform::settings());
  // The calibration window may be closed while the script waits: from
  // then on what the script shows goes to the trace.
  auto open = [window = QPointer<QWidget>(&window_)] { return !platform::WindowClosed(window); };
  host.addText = [this, open](const std::string& l) {
    if (open()) side_.AddText(l);
    else DbgBox("Calibration window closed : " + l);
  };
  host.appendLine = [this, open](const std::string& l) {
    if (open()) side_.AppendProgressLine(l);
    else DbgBox("Calibration window closed : " + l);
  };
  host.clearProgress = [this, open] {
    if (open()) side_.ClearProgress();
  };
  host.bringToFront = [this, open] {
    if (open()) side_.BringToFront();
  };
  host.place = [this] { return side_.SelectedPlace(); };
  host.stationText = [this, open](const std::string& t) {
    if (open()) txtClient->setText(QString::fromStdString(t));
  };
  // Holds its own copy of runService instead of this, so starting an experiment does not depend on
  // the window's object. The service is looked up at each start.
  host.startRun = [runService = cx_.runService](int slot, const std::string& exp) {
    return runService().StartExperimentInSlot(slot, exp);
  };
  host.scheduleSaved = [&project = cx_.project](const std::string& path) { project.SetScheduleDefaultFileName(path); };
  // Fetched once per start, so the reader options are those in force when the run begins.
  host.readerOptions = cx_.readerOptions();

  // The choices and Start are locked before the script begins, because events are still handled
  // while it waits and the user could otherwise alter the selection.
  side_.EnableChoices(false);
  btnStart->setEnabled(false);
  calscripts::StartScript({side_.context().state, run_}, cx_.state, host, in);
  // If the window went away during the run, this object and its buttons may be gone too, so no
  // member may be used past this point.
  if (!open()) return;
  btnStart->setEnabled(true);
  side_.EnableChoices(true);
}

void RegisterCalibrationScriptWindows(app::WindowRegistry& registry, const CalibrationScriptWindowsContext& cx) {
  registry.RegisterCall(caltables::kAddScriptControls, [cx](QWidget& window, QWidget& area, CalibrationWindowSide& side) {
    // No delete is needed, since the constructor makes the window the owner. cx is captured by
    // copy because the registered call outlives this function.
    new frmCalibScript(window, area, side, cx);
  });
}
