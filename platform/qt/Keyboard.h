#pragma once
// The desktop's keys that hold in every window of the program: Shift+F10
// opens the context menu of the control with the focus, as the Menu key
// does, and Ctrl+F4 closes the document window that holds the focus.
class QWidget;

namespace platform {

// Installs the keys for the application while `owner` (the main window)
// lives; installing again for the same owner changes nothing.
void InstallKeyboardConventions(QWidget& owner);

}  // namespace platform
