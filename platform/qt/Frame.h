#pragma once
// The program's main window as the window libraries see it: the parent of
// their dialogs and the document area their windows open in, without
// knowing the main window's class. The main window sets it in the current
// service set when it is made and clears it when it goes. Windows in the document area are kept inside
// it (WindowPlacement.h).
#include <functional>

class QAbstractButton;
class QDialog;
class QMdiArea;
class QWidget;

namespace platform {

// The main window and its document area; the area brings forward, when a
// window closes, the one the user was in before it.
void SetFrame(QWidget* mainWindow, QMdiArea* documents);
// nullptr while there is no main window.
QWidget* FrameWindow();
QMdiArea* FrameMdiArea();

// Shows a window as a child of the document area (a fixed dialog frame
// when `dialogFrame`), or on its own where there is no main window; the
// window is deleted when it closes.
void ShowInFrame(QWidget* window, bool dialogFrame);

// Shows a modal dialog, no larger than its screen's work area, and returns
// its result. Tests install a runner (the current service set's) that
// answers the dialog instead of waiting for a user.
std::function<int(QDialog&)>& ModalRunner();
int RunModal(QDialog& dlg);

// OK and Cancel of a dialog that keeps whether it was left with OK: OK sets
// `wasOk` and accepts the dialog, Cancel clears it and rejects it.
void ConnectOkCancel(QDialog& dialog, QAbstractButton& ok, QAbstractButton& cancel, bool& wasOk);

}  // namespace platform
