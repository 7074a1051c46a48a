// The main window's menus: File, Control, Tools, Window and Help.
#include "frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "datafiles/DataFileCodes.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataFileRepair.h"
#include "datafiles/DataReaderClass.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "link/ActiveXHost.h"
#include "link/HardwareRegistry.h"
#include "mainwindow/DocumentCommands.h"
#include "mainwindow/Efficiency.h"
#include "mainwindow/ToolsCommands.h"
#include "mainwindow/WindowLayout.h"
#include "mainwindow/frmAbout.h"
#include "mainwindow/frmStart.h"
#include "mainwindow/frmTitle.h"
#include "platform/qt/PrinterPage.h"
#include "mainwindow/frmMainParts.h"
#include "platform/ErrorReport.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/Pictures.h"
#include "datafiles/DecodeData.h"
#include "dialogs/Transfer.h"
#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "session/SessionRecentFiles.h"
#include "session/SessionPrinter.h"
#include "session/SessionDialogState.h"
#include "shared/Diagnostics.h"
#include "session/SessionDiagnostics.h"
#include "shared/FrameServices.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/Pacing.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "session/SessionHelp.h"
#include "shared/InstrumentCommand.h"
#include "shared/Options.h"
#include "shared/RecentFiles.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "session/CurrentSettings.h"
#include "shared/WindowRegistry.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "platform/Clock.h"

using namespace mainwindow;
using namespace mainwindow::frame;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// ---- File menu --------------------------------------------------------------------------

void frmMain::mnuNewProject_Click() {
  // The refusal comes before the save question, so nobody is asked about saving when the project
  // cannot be left anyway. Answering No to that question passes both tests below and goes on
  // without saving.
  if (RefuseProjectChange(platform::ui(), cx_.project.Holds())) return;
  if (cx_.options.ConfirmNewProject) {
    MsgResult r = platform::ui().MsgBox(kSaveFirstText, MsgButtons::YesNoCancel, MsgIcon::Question, "New project");
    if (r == MsgResult::Cancel) return;
    if (r == MsgResult::Yes) mnuSaveProject_Click();
  }
  cx_.showNewProjectSettings();
}

// The dialog starts in the folder of the last saved project, but proposes the file last chosen in
// Open or Save As; the two commands share lastDialogFile_.
void frmMain::mnuOpen_Click() {
  platform::FileDialogOptions o;
  o.title = kOpenTitle;
  o.filter = kOpenFilter;
  o.initialDir = FolderOf(TrimString(cx_.project.LastSaveLocation()));
  o.fileName = lastDialogFile_;
  std::vector<std::string> files = platform::ui().OpenFileDialog(o);
  // An empty list means the dialog was cancelled. Returning here keeps the earlier lastDialogFile_
  // for the next proposal.
  if (files.empty()) return;
  lastDialogFile_ = files[0];
  OpenFileById(files[0]);
}

void frmMain::OpenFileById(const std::string& path) {
  DocumentKind kind = ClassifyFileId(TrimString(GetFileID(path)));
  // An id of no known kind is answered before the try block, while the menus are still untouched,
  // so nothing has to be restored.
  if (kind == DocumentKind::Invalid) {
    platform::ui().MsgBox(kInvalidFileText, MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  try {
    switch (kind) {
      case DocumentKind::Project:
        // Leaving the switch here happens before the menus are disabled, so this way out needs no
        // matching EnableMenus(true).
        if (RefuseProjectChange(platform::ui(), cx_.project.Holds())) break;
        // The menus stay off while the project loads. Two places turn them on again: the end of
        // this case, and the catch block when loading throws. A new case that disables them has to
        // follow the same pattern.
        EnableMenus(false);
        platform::ui().SetStatusText(" Loading project '" + path + "'...");
        cx_.project.Load(path);
        platform::ui().SetStatusText("");
        EnableMenus(true);
        break;
      // The editor's own open brings forward an editor that holds this very
      // file (by its full path) and loads a new one otherwise.
      case DocumentKind::Schedule:
        EnableMenus(false);
        RunProgressMeter(platform::ui(), platform::clock(), 0.01f, " Loading schedule '" + path + "'...");
        cx_.windows.Open("frmSched", path);
        EnableMenus(true);
        break;
      case DocumentKind::Experiment:
        EnableMenus(false);
        RunProgressMeter(platform::ui(), platform::clock(), 0.01f, " Loading experiment '" + path + "'...");
        cx_.windows.Open("frmExp", path);
        EnableMenus(true);
        break;
      // Data files, graphs and reports open without disabling the menus. The catch block enables
      // them regardless, which changes nothing for these kinds.
      case DocumentKind::DataFile: cx_.windows.Open("frmDataInfo", path); break;
      case DocumentKind::Graph: cx_.windows.Open("frmGraphDisplay", path); break;
      case DocumentKind::Report:
        // A report is text: it is shown as text, never handed to whatever
        // the desktop associates with its name.
        ShowTextFile(path, "Report");
        break;
      // Already answered above; the case only completes the switch.
      case DocumentKind::Invalid: break;
    }
  } catch (const std::exception& e) {
    // The cause goes to the debug output with the path, while the user gets the general message.
    // An exception has skipped the rest of its case, so the menus are enabled again here, once the
    // message box has been answered.
    DbgBox("Opening '" + path + "' failed : " + e.what());
    platform::ui().MsgBox(kOpenErrorText, MsgButtons::OK, MsgIcon::Exclamation, "Error");
    EnableMenus(true);
  }
}

void frmMain::mnuAdd_Click() {
  // What the dialog offers depends on the node selected in the project tree: the choice carries
  // the filter, a default file, and whether that file's name is proposed or only its folder used.
  AddFilesChoice choice = ChooseAddFilesDialog(cx_.projectTree().SelectedTreeKey(), cx_.project);
  platform::FileDialogOptions o;
  o.title = "Choose a file to add...";
  o.filter = choice.filter;
  o.initialDir = FolderOf(TrimString(choice.defaultFile));
  o.fileName = choice.proposeName ? TrimString(choice.defaultFile) : std::string();
  o.multiSelect = true;
  // Each file added saves the project; a project file the user keeps as
  // another program saved it ends the adding.
  ProjectClass::SaveCommand saves(cx_.project);
  // The dialog runs once, and the list it returns lives as long as the loop. A cancelled dialog
  // gives an empty list and nothing is added.
  for (const auto& f : platform::ui().OpenFileDialog(o)) {
    // Asked before each file, so the answer given while one file was added stops the next one.
    // Files added before that stay in the project.
    if (saves.Kept()) break;
    cx_.projectTree().AddFileToProject(f);
  }
}

void frmMain::mnuAddAll_Click() {
  std::string folder = platform::ui().FolderDialog("Select a Directory", "");
  // An empty folder means the choice was cancelled. The tree is refreshed in both cases.
  if (!folder.empty()) AddAllFilesInFolder(folder, cx_.project);
  RefreshProjectTreeIfLoaded(cx_);
}

void frmMain::mnuSaveProject_Click() {
  std::string path = TrimString(cx_.project.LastSaveLocation());
  // A project without a save location has no file to write to, so Save As takes over and asks for
  // one. Save As guards the menus itself, which is why this test comes before the guard below.
  if (path.empty()) {
    mnuSaveProjectAs_Click();
    return;
  }
  // A scope object instead of a pair of EnableMenus calls: its hold on the menus ends with the
  // method, also when Save throws.
  MenusOff off(*this);
  RunProgressMeter(platform::ui(), platform::clock(), 0.01f, " Saving project '" + TrimString(cx_.project.Name()) + "' to '" + path + "'...");
  cx_.project.Save(path);
}

void frmMain::mnuSaveProjectAs_Click() {
  // A new file is a new project folder: the files a command settled would
  // no longer be where the project's names lead.
  if (RefuseProjectChange(platform::ui(), cx_.project.Holds())) return;
  platform::FileDialogOptions o;
  o.title = kSaveAsTitle;
  o.filter = kSaveAsFilter;
  std::string current = TrimString(cx_.project.LastSaveLocation());
  o.initialDir = FolderOf(current);
  o.fileName = current;
  // A new name is allowed, hence fileMustExist is off, and the name of an existing file is asked
  // about before it is replaced.
  o.overwritePrompt = true;
  o.fileMustExist = false;
  std::string chosen = platform::ui().SaveFileDialog(o);
  if (chosen.empty()) return;
  // Remembered only after the user has confirmed a file, and then proposed by Open as well.
  lastDialogFile_ = chosen;
  MenusOff off(*this);
  RunProgressMeter(platform::ui(), platform::clock(), 0.01f, " Saving project '" + TrimString(cx_.project.Name()) + "' to '" + chosen + "'...");
  cx_.project.SaveAs(chosen);
}

void frmMain::mnuViewProject_Click() {
  // The project window may be open already but behind others, so after Show it is looked up by its
  // object name and brought to the front explicitly.
  cx_.windows.Show("frmProject");
  for (QMdiSubWindow* s : platform::OpenSubWindows(*mdi_)) {
    if (s->widget() && s->widget()->objectName() == "frmProject") BringForward(*s);
  }
}

void frmMain::mnuPrinterSetup_Click() {
  // The dialog shows the settings the next print would use: the default
  // printer's, with the paper, margins, orientation and copies chosen before.
  QPrinter printer(QPrinterInfo::defaultPrinter());
  // A reference into the shared context, so the assignments after the dialog change the settings
  // that later prints use.
  PrinterSettings& current = cx_.printer;
  // At least one copy goes into the dialog, even if the stored count is 0. On the way back the
  // count is clamped to what an int16_t holds: 40000 would be kept as 32767 instead of wrapping to
  // a negative number.
  printer.setCopyCount(std::max<int>(1, current.Copies));
  printer.setPageLayout(platform::PageLayoutOf(current, printer.pageLayout()));
  QPageSetupDialog dlg(&printer, this);
  dlg.setObjectName("CommonDialog");
  platform::RunModal(dlg);
  // What the dialog holds is taken whether it was confirmed or cancelled.
  current.Copies = static_cast<int16_t>(std::clamp(printer.copyCount(), 1, 32767));
  platform::TakePageLayout(current, printer.pageLayout());
}

void frmMain::mnuRecent_Click(int index) {
  if (RefuseProjectChange(platform::ui(), cx_.project.Holds())) return;
  if (cx_.options.ConfirmNewProject) {
    MsgResult r = platform::ui().MsgBox(kSaveFirstText, MsgButtons::YesNoCancel, MsgIcon::Question);
    if (r == MsgResult::Cancel) return;
    if (r == MsgResult::Yes) mnuSaveProject_Click();
  }
  // The caption of the recent-file entry is also the path that gets loaded, so it has to remain a
  // complete, usable path.
  std::string caption = cx_.recentFiles.Caption(index);
  platform::ui().SetStatusText(" Loading project '" + caption + "'...");
  cx_.project.Load(caption);
  platform::ui().SetStatusText("");
}

// Closing the window sends it through closeEvent, so Exit takes the same way out as the window's
// own close button.
void frmMain::mnuExit_Click() { close(); }

// ---- Control menu --------------------------------------------------------------------------

void frmMain::mnuStart_Click() {
  if (cx_.project.ExperimentCount() == 0) {
    platform::ui().MsgBox(kNoExperimentsText, MsgButtons::OK, MsgIcon::Information, "No Experiments Found");
    return;
  }
  cx_.windows.Show("frmGo");
}

void frmMain::mnuStopExperiment_Click() {
  // Choosing this item stops nothing. It brings the entries for the running experiments up to
  // date, one per slot, and mnuRunningExp_Click does the stopping. The menu must hold an
  // mnuRunningExp item for each index below kExperimentSlots, as the pointer is used directly.
  for (int i = 0; i < kExperimentSlots; ++i) {
    QAction* a = ArrayItem("mnuRunningExp", i);
    a->setText(Q(RunningExpCaption(cx_.runs, i)));
    a->setEnabled(cx_.runs.SlotInUse(i));
  }
}

void frmMain::mnuRunningExp_Click(int index) {
  // The run may have ended while the menu was open: then nothing is done.
  cx_.runs.StopExperiment(index);
}

void frmMain::mnuStop_Click() { cx_.stopAllExperiments(); }

// ---- Tools menu -----------------------------------------------------------------------------

void frmMain::mnuDecode_Click() {
  platform::FileDialogOptions o;
  o.title = "Choose a data file to convert...";
  o.filter = "DC Data Files (*.dat)|*.dat|Impedance data Files (*.fra)|*.fra|All Files (*.*)|*.*";
  std::string proposed = TrimString(cx_.project.DataDefaultFileName());
  o.fileName = proposed;
  o.initialDir = FolderOf(proposed);
  std::vector<std::string> files = platform::ui().OpenFileDialog(o);
  if (!files.empty()) {
    // Stored before the id is checked, so even a file that is then refused becomes the next
    // proposal here and in the efficiency command.
    cx_.project.SetDataDefaultFileName(files[0]);
    if (TrimString(GetFileID(files[0])) != kIdData) {
      platform::ui().MsgBox(kNotValidDcFileText, MsgButtons::OK, MsgIcon::Exclamation);
    } else {
      DecodeDataHooks hooks;
      // Events are handled first and the flag read afterwards. In that order a click on Cancel
      // that is still waiting in the queue takes effect at this very call.
      hooks.Cancelled = [this] {
        SometimesDoEvents();
        return cx_.transferCancelled;
      };
      // AddFile works on a local copy, so the converter's own string cannot change under it. The
      // tree is refreshed after each added file, which shows results as they arrive.
      hooks.AddToProject = [this](const std::string& res) {
        std::string r = res;
        cx_.project.AddFile(r, "", false, false);
        RefreshProjectTreeIfLoaded(cx_);
      };
      // The conversion runs inside the named window call, which passes its code back. The captures
      // by reference are sound only because the result is used after the call has returned.
      const auto result = cx_.windows.Call(dialogs::kRunBehindTransferWindow, true, [&] { return DecodeDataFile(files[0], cx_.dataFileOptions(), hooks); });
      // The result may be absent, so it is tested before it is read. Code 2 is the only one
      // answered with a message here.
      if (result && *result == 2)
        platform::ui().MsgBox("An error occurred during the file conversion\r\n\r\nThe data file could not be decoded",
                              MsgButtons::OK, MsgIcon::Exclamation, "File Conversion");
    }
  }
  // Reached on each way through the method, a cancelled dialog included, so the main window is the
  // active one again afterwards.
  activateWindow();
}

void frmMain::mnuEfficiency_Click() {
  auto& ui = platform::ui();
  platform::BusyCursor busy;
  platform::FileDialogOptions o;
  o.title = "Choose a data file to convert...";
  o.filter = "DC Data Files (*.dat)|*.dat|All Files (*.*)|*.*";
  std::string proposed = TrimString(cx_.project.DataDefaultFileName());
  o.fileName = proposed;
  o.initialDir = FolderOf(proposed);
  std::vector<std::string> files = ui.OpenFileDialog(o);
  if (!files.empty()) {
    cx_.project.SetDataDefaultFileName(files[0]);
    if (TrimString(GetFileID(files[0])) != kIdData) {
      ui.MsgBox(kNotValidDcFileText, MsgButtons::OK, MsgIcon::Exclamation);
    } else {
      // The reader, the opened flag and the sums live outside the lambda because they are needed
      // after the call: the sums for the message, the reader to be closed.
      DataReaderClass reader{cx_.dataFileOptions()};
      bool opened = false;
      EfficiencySums s;
      const auto ran = cx_.windows.Call(dialogs::kRunBehindTransferWindow, true, [&]() -> int16_t {
        reader.Filename = TrimString(files[0]);
        // A file the reader refuses has had its own message; there is nothing to sum.
        opened = reader.OpenFile();
        // A refused file gives a count of 0, so the summing below gets no results to go through.
        int32_t count = opened ? reader.GetResultCount(-1, -1) : 0;
        s = SumChargeSteps(
            [&](int32_t n, ResultClass& r) { return reader.GetResult(r, n, true); }, count,
            [&](int32_t n, int32_t total) {
              // The meter moves on each hundredth result only, which keeps painting from slowing
              // the sums. Result 200 of 800 gives 25 percent. The cast to float must come before
              // the division, since 200 / 800 in integers is 0, and the test of total keeps a zero
              // out of the divisor.
              if (n % 100 == 0 && total > 0) {
                float pct = static_cast<float>(n) / static_cast<float>(total) * 100.0f;
                SetProgressMeter(platform::ui(), pct);
              }
              SometimesDoEvents();
              // The progress window's Cancel stops the sums.
              return !cx_.transferCancelled;
            });
        // The value tells the caller of the lambda about a cancel; this method itself reads
        // s.cancelled.
        return s.cancelled ? 1 : 0;
      });
      // Here ran is tested only for being present: a returned 0 is still a completed run. The sums
      // are shown only if the file was opened and nobody cancelled, as partial sums would give a
      // wrong efficiency.
      if (ran && opened && !s.cancelled) {
        ui.MsgBox(EfficiencyText(s.rises, s.falls, cx_.decimalChar()), MsgButtons::OK, MsgIcon::None);
        ui.SetStatusText("");
        ui.DoEvents();
      }
      // Runs after a cancel and after a refused file too, not only after a full sum.
      reader.CloseFile();
    }
  }
  float zero = 0;
  // The meter goes back to zero on each way through, also when no file was chosen.
  SetProgressMeter(platform::ui(), zero);
}

void frmMain::mnuDeleteLog_Click() {
  // Whether the log window was open must be noted before it is closed, since afterwards the answer
  // is lost. It is closed while the file is removed and shown again only if it was there before.
  bool wasLoaded = cx_.debugWindowLoaded || cx_.windows.Loaded("frmDebug");
  cx_.windows.Close("frmDebug");
  std::error_code ec;
  // With the error code argument a missing or locked file raises no exception; the command then
  // simply goes on.
  std::filesystem::remove(GetPathLogFile(), ec);
  if (wasLoaded) cx_.windows.Show("frmDebug");
}

void frmMain::mnuOpenLog_Click() { ShowTextFile(GetPathLogFile(), "Log File"); }

void frmMain::ShowTextFile(const std::string& path, const std::string& title) {
  // The user's text editor gets the file as its one argument.
  std::string editor = FindTextEditor();
  // Without an editor, or when it does not start, the method falls through and shows the file in a
  // window of its own.
  if (!editor.empty() && platform::shell().StartProgram(editor, {path})) return;
  QFile f(Q(path));
  if (!f.open(QIODevice::ReadOnly)) {
    // The message is picked by the exact title "Log File", which mnuOpenLog_Click passes. Changing
    // the text in one place only would give the log the general message.
    platform::ui().MsgBox(title == "Log File" ? kLogLoadError : kOpenErrorText, MsgButtons::OK, MsgIcon::Critical);
    return;
  }
  auto* view = new QPlainTextEdit;
  view->setObjectName("frmTextView");
  // mnuContents_Click reads this property from the active window to choose the help topic.
  view->setProperty("HelpContextID", 18);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The whole file is read into memory and its bytes are taken to be in the system's local
  // encoding.
  view->setPlainText(QString::fromLocal8Bit(f.readAll()));
  // The sub window takes ownership of the view, so its deletion on closing frees both. Each call
  // adds a new window, even for a file already shown.
  QMdiSubWindow* sub = mdi_->addSubWindow(view);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(Q(title + " - '" + TrimPath(path) + "'"));
  sub->resize(Twips(9000), Twips(6000));
  sub->show();
}

void frmMain::mnuKillActiveX_Click() {
  platform::ui().SetStatusText("Shutting down ActiveX...");
  if (ShutDownDataCollection()) {
    platform::ui().SetStatusText("ActiveX shut down ok");
  } else {
    // Only a failure changes the status-bar picture here; after a success it is left as it is.
    imgActiveX_->setPixmap(platform::ProgramPicture("imgIconError").pixmap(imgActiveX_->size()));
    platform::ui().SetStatusText("ActiveX NOT shut down");
  }
}

void frmMain::mnuAddin_Click(int) {
  // The add-in table is empty: nothing in the program fills it.
}

void frmMain::mnuSnapShot_Click() {
  if (cx_.options.SeqFileNaming) {
    platform::ui().MsgBox(kSnapshotRefused, MsgButtons::OK, MsgIcon::Information);
    return;
  }
  cx_.projectTree().TakeSnapShot();
}

void frmMain::ShowStatus(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  // Repeating the same text costs no painting, so callers may report their state as often as they
  // like.
  if (lblStatus_->text() == shown) return;
  lblStatus_->setText(shown);
  // repaint draws immediately, whereas update would wait for an event loop that the caller's work
  // is holding up. A hidden label needs no painting until it is shown.
  if (lblStatus_->isVisible()) lblStatus_->repaint();
}

// ---- Window menu ------------------------------------------------------------------------------

// Each shown window keeps its own size, as far as the document area holds
// it, and sits a title bar's height below and to the right of the one
// before. A window that would reach past the area gives up what reaches
// past while it keeps three quarters of its size; else it starts again at
// the top. The window the user was in stays active and comes out on top.
void frmMain::mnuCascade_Click() {
  const QSize area = mdi_->viewport()->size();
  // Noted before the loop, because restoring and raising windows can change which one is active.
  QMdiSubWindow* active = mdi_->activeSubWindow();
  QMdiSubWindow* arranged = nullptr;
  int x = 0, y = 0;
  // Creation order does not depend on which window was used last, so repeating the command gives
  // the same sequence.
  for (QMdiSubWindow* s : platform::OpenSubWindows(*mdi_, QMdiArea::CreationOrder)) {
    if (!s->isVisible() || s->isMinimized()) continue;
    s->showNormal();
    QSize size = s->size().boundedTo(area);
    const QSize room(area.width() - x, area.height() - y);
    // In an area of 1000 by 800, a window of 600 by 400 at offset 450 has room for 550 by 350;
    // both are at least three quarters, so it shrinks to that. At offset 510 the room is 490 by
    // 290, and 290 is less than 300, so it keeps its size and the next line sends it to the top
    // left corner.
    if (room.width() * 4 >= size.width() * 3 && room.height() * 4 >= size.height() * 3) size = size.boundedTo(room);
    if (x + size.width() > area.width() || y + size.height() > area.height()) x = y = 0;
    s->setGeometry(x, y, size.width(), size.height());
    s->raise();
    arranged = s;
    // At least 16 pixels, so the windows stay visibly offset even if the style reports a very
    // small title bar. The step is added after placing, so the first window sits at 0, 0.
    const int step = std::max(s->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, s), 16);
    x += step;
    y += step;
  }
  // A hidden or minimised active window was not arranged: the last one
  // arranged, on top of the cascade, takes its place.
  if (!active || !active->isVisible() || active->isMinimized()) active = arranged;
  // With nothing arranged and no usable active window the pointer is null and nothing is
  // activated.
  if (active) BringForward(*active);
}

void frmMain::BringForward(QMdiSubWindow& window) {
  if (window.isMinimized()) window.showNormal();
  mdi_->setActiveSubWindow(&window);
  // Activating the window that is active already raises nothing.
  window.raise();
}

void frmMain::mnuTileHor_Click() { Tile(true); }
void frmMain::mnuTileVer_Click() { Tile(false); }

// Horizontal: one child above the other at full width; vertical: side by
// side at full height. Minimised and hidden children keep their places. A
// dialog-framed window (no maximise button, as Send Command) keeps its own
// size, which its fields are laid out for: it stays where it is, inside
// the area, on top of the tiles.
void frmMain::Tile(bool horizontal) {
  QList<QMdiSubWindow*> subs;
  QList<QMdiSubWindow*> dialogs;
  for (QMdiSubWindow* s : platform::OpenSubWindows(*mdi_)) {
    if (!s->isVisible() || s->isMinimized()) continue;
    // The maximise button decides: windows that have one share the area, the others are only
    // moved.
    if (s->windowFlags() & Qt::WindowMaximizeButtonHint)
      subs << s;
    else
      dialogs << s;
  }
  QSize area = mdi_->viewport()->size();
  int n = static_cast<int>(subs.size());
  // With no windows to tile the loop does not run, so the divisions by n are never reached with
  // zero.
  for (int i = 0; i < n; ++i) {
    subs[i]->showNormal();
    // Integer division gives equal tiles and leaves the remainder free: three windows in a height
    // of 800 get 266 each, starting at 0, 266 and 532, with 2 pixels unused at the bottom.
    if (horizontal) subs[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
    else subs[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
  }
  // Done after the tiling, so that raising puts the dialogs above the tiles. Each is restored
  // before its size is read, as the limits below need the normal size.
  for (QMdiSubWindow* d : dialogs) {
    d->showNormal();
    const QSize size = d->size();
    // In an area 800 wide, a dialog 300 wide standing at 650 moves to 500. The inner max keeps the
    // upper limit from falling below 0, which clamp does not allow; a dialog larger than the area
    // therefore goes to 0.
    d->move(std::clamp(d->x(), 0, std::max(area.width() - size.width(), 0)),
            std::clamp(d->y(), 0, std::max(area.height() - size.height(), 0)));
    d->raise();
  }
}

void frmMain::mnuArrangeIcons_Click() {
  int x = 0;
  QSize area = mdi_->viewport()->size();
  for (QMdiSubWindow* s : platform::OpenSubWindows(*mdi_)) {
    // Minimised windows are lined up along the bottom edge from the left, each starting where the
    // widths before it end. Other windows are not touched.
    if (!s->isMinimized()) continue;
    QSize sz = s->size();
    s->move(x, area.height() - sz.height());
    x += sz.width();
  }
}

void frmMain::mnuMinimizeAll_Click() {
  for (QMdiSubWindow* s : platform::OpenSubWindows(*mdi_))
    if (s->windowFlags() & Qt::WindowMinimizeButtonHint) s->showMinimized();
}

void frmMain::OrganizeWindows() { mnuOrganizeGraphsBelowGrids_Click(); }

namespace {
// The windows the layouts move, found by the form names of their widgets.
struct LayoutWindows {
  // Null while no such window is found. The order of the graphs matters too: the first graph gets
  // the first rectangle of the layout, and so on.
  QMdiSubWindow* grid = nullptr;
  QMdiSubWindow* project = nullptr;
  QList<QMdiSubWindow*> graphs;
};
LayoutWindows FindLayoutWindows(QMdiArea* mdi) {
  LayoutWindows w;
  for (QMdiSubWindow* s : platform::OpenSubWindows(*mdi)) {
    // A sub window without a widget gets an empty name, which matches none of the forms below.
    QString form = s->widget() ? s->widget()->objectName() : QString();
    // The grid and project windows are taken in whatever state they are, but graphs only when
    // neither minimised nor maximised, so the number given to the layout is the number that will
    // be moved.
    if (form == "frmOverAll") w.grid = s;
    else if (form == "frmProject") w.project = s;
    else if (form.startsWith("frmGraphDisplay") && !s->isMinimized() && !s->isMaximized()) w.graphs << s;
  }
  return w;
}
void ApplyLayout(QMdiArea* mdi, const LayoutWindows& w, const LayoutResult& r) {
  // The layouts calculate in twips, 15 to a pixel. The callers multiply the area by 15 and this
  // divides again, to the nearest pixel: 3007 twips become 200.
  auto px = [](float twips) { return static_cast<int>(std::lround(twips / 15.0f)); };
  auto place = [&](QMdiSubWindow* s, const WindowRect& rect) {
    // A minimised or maximised window keeps its state, although the layout may have counted it.
    if (!s || s->isMinimized() || s->isMaximized()) return;
    s->setGeometry(px(rect.Left), px(rect.Top), px(rect.Width), px(rect.Height));
  };
  if (r.statusGrid) place(w.grid, *r.statusGrid);
  // Bounded by both lists, so a graph without a rectangle keeps its place.
  for (int i = 0; i < w.graphs.size() && i < static_cast<int>(r.graphs.size()); ++i)
    place(w.graphs[i], r.graphs[static_cast<size_t>(i)]);
  if (r.projectToBack && w.project) w.project->lower();
  (void)mdi;
}
}  // namespace

void frmMain::mnuOrganizeGraphsBelowGrids_Click() {
  LayoutWindows w = FindLayoutWindows(mdi_);
  QSize area = mdi_->viewport()->size();
  ApplyLayout(mdi_, w,
              LayoutGraphsBelowGrids(area.width() * 15.0f, area.height() * 15.0f, static_cast<int>(w.graphs.size()),
                                     w.grid != nullptr || cx_.windows.Loaded("frmOverAll"), w.project != nullptr));
}

void frmMain::mnuOrganizeGraphsNextToGrids_Click() {
  LayoutWindows w = FindLayoutWindows(mdi_);
  QSize area = mdi_->viewport()->size();
  ApplyLayout(mdi_, w,
              LayoutGraphsNextToGrids(area.width() * 15.0f, area.height() * 15.0f, static_cast<int>(w.graphs.size()),
                                      w.grid != nullptr || cx_.windows.Loaded("frmOverAll"), w.project != nullptr));
}

// ---- Help menu ----------------------------------------------------------------------------------

void frmMain::mnuContents_Click() {
  // Stays 0 when no window is active or the active one carries no HelpContextID; help is then
  // asked for with that id.
  int32_t id = 0;
  if (QMdiSubWindow* w = mdi_->activeSubWindow())
    if (w->widget() && w->widget()->property("HelpContextID").isValid()) id = w->widget()->property("HelpContextID").toInt();
  ShowHtmlHelpContext(id);
}

void frmMain::mnuManual_Click() {
  std::string path = JoinPath(AppFolder(), "galvora.pdf");
  if (!FileExists(path)) {
    platform::ui().MsgBox(ManualMissingText(AppFolder()), MsgButtons::OK, MsgIcon::Information);
    return;
  }
  platform::shell().OpenDocument(path);
}

void frmMain::mnuHelpTipOfDay_Click() {
  // Written before the window opens, so anything that reads the setting while it opens finds it
  // turned on.
  platform::settings().Set(kSectionOptions, "ShowTipOfDay", "True");
  cx_.windows.Show("frmTip");
}

void frmMain::mnuFAQ_Click() {
  std::string path = JoinPath(AppFolder(), "galvfaq.doc");
  if (!FileExists(path)) {
    platform::ui().MsgBox(FaqMissingText(AppFolder()), MsgButtons::OK, MsgIcon::Information);
    return;
  }
  platform::shell().OpenDocument(path);
}

void frmMain::mnuTechSupport_Click() { platform::shell().OpenDocument(std::string("mailto:") + kSupportMail); }
void frmMain::mnuWeb_Click() { platform::shell().OpenDocument(kWebSite); }
void frmMain::mnuNewerVersion_Click() { platform::shell().OpenDocument(kDownloadsPage); }

void frmMain::mnuHistory_Click() {
  std::string path = JoinPath(AppFolder(), "history.txt");
  if (!FileExists(path)) {
    platform::ui().MsgBox(kHistoryMissing, MsgButtons::OK, MsgIcon::Information);
    return;
  }
  // Goes through the text viewer rather than OpenDocument, so it opens in the found editor or in a
  // window inside the program.
  ShowTextFile(path, "Version History");
}

void frmMain::mnuAbout_Click() {
  // The box is shown also when the engine cannot give its version; the
  // failure is reported.
  std::string version;
  // Without an engine host the call is skipped, and version stays empty just as it does when
  // GetVersion throws.
  if (activeX_) platform::Guard("frmMain", "mnuAbout_Click", [&] { version = activeX_->GetVersion(); });
  frmAbout dlg(version, cx_.decimalChar(), this);
  platform::RunModal(dlg);
}
