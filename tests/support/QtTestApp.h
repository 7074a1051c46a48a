#pragma once
// The one QApplication of a window test binary, made on first use with the
// program's own quiet start (private runtime folder, offscreen notices
// filtered). Link galvora_platform_qt.
#include <QApplication>

#include "platform/qt/QtStartup.h"

namespace testsupport {

inline QApplication& QtTestApp() {
  static int argc = 1;
  static char name[] = "galvora-test";
  static char* argv[] = {name, nullptr};
  static const bool prepared = [] {
    platform::PrepareQtRuntimeDir();
    platform::InstallQtMessageFilter();
    return true;
  }();
  static QApplication app(argc, argv);
  static const bool cLocale = (platform::KeepNumbersInCLocale(), true);
  (void)prepared;
  (void)cLocale;
  return app;
}

}  // namespace testsupport
