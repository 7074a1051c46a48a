#pragma once
// Start-up preparations of the Qt program, made before the QApplication
// exists.
namespace platform {

// Gives the session a private runtime folder ($XDG_RUNTIME_DIR) when the
// environment has none (a bare X server, a service, a container), so Qt
// neither warns nor shares a folder with other users.
void PrepareQtRuntimeDir();

// Passes every Qt message to the previous handler except the notices that
// the headless and offscreen platform plugins give for window hints they
// cannot honour.
void InstallQtMessageFilter();

// Qt gives the C library the user's locale when the QApplication is made;
// numbers written to files, settings and instruments must not follow it
// (a German locale would write "1,5"). Call right after the QApplication
// is made. Texts for the user take the user's decimal character explicitly.
void KeepNumbersInCLocale();

// What every start of the program's windows makes of the new QApplication:
// its name and version, numbers in the C locale, the icon theme, and the
// program's picture for any window without one of its own.
void DressProgramApplication(const char* version);

}  // namespace platform
