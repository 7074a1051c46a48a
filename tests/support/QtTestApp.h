#pragma once
// The one QApplication of a window test binary, made on first use as the
// program makes it: the program's own application (every handler guarded,
// windows closed mid-wait deleted after their handlers) with the program's
// quiet start (private runtime folder, offscreen notices filtered). Link
// galvora_platform_qt.
//
// The application is destroyed when the test program ends, before static
// destructors run: Qt's own statics made after it (such as the input
// devices a shown graphics view registers) are destroyed before a static
// application would be, and destroying it after them crashes the binary.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QApplication>

#include "platform/qt/ProgramApplication.h"
#include "platform/qt/QtStartup.h"

namespace testsupport {

namespace detail {

inline std::optional<platform::ProgramApplication>& QtTestAppSlot() {
  static std::optional<platform::ProgramApplication> app;
  return app;
}

class QtTestAppCloser : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest&) override { QtTestAppSlot().reset(); }
};

}  // namespace detail

inline platform::ProgramApplication& QtTestApp() {
  static int argc = 1;
  static char name[] = "galvora-test";
  static char* argv[] = {name, nullptr};
  std::optional<platform::ProgramApplication>& app = detail::QtTestAppSlot();
  if (!app) {
    platform::PrepareQtRuntimeDir();
    platform::InstallQtMessageFilter();
    app.emplace(argc, argv);
    platform::KeepNumbersInCLocale();
    // The listeners take ownership of what they are given.
    ::testing::UnitTest::GetInstance()->listeners().Append(
        std::make_unique<detail::QtTestAppCloser>().release());
  }
  return *app;
}

}  // namespace testsupport
