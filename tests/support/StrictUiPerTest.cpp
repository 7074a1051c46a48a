// Every test runs with a strict user interface unless it installs its own:
// a message box, input box or dialog that the test did not script fails
// the test, naming the prompt's text, and is answered Cancel. A test that
// expects prompts installs a ScriptedUi (ScopedUi) for them; status texts,
// progress and yields pass unremarked. Compiled once and linked into every
// test binary.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Ui.h"
#include "support/ScriptedUi.h"

namespace {

class StrictUiPerTest : public ::testing::EmptyTestEventListener {
  // A fresh one for each test. It stays installed after the test, so what
  // the test's session does as it goes is held to it too; the next test's
  // replaces it.
  void OnTestStart(const ::testing::TestInfo&) override {
    auto fresh = std::make_unique<testsupport::ScriptedUi>();
    platform::SetUi(fresh.get());
    ui_ = std::move(fresh);
  }

  std::unique_ptr<testsupport::ScriptedUi> ui_;
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new StrictUiPerTest);
  return true;
}();

}  // namespace
