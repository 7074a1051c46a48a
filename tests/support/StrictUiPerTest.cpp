// Every test runs with a service set of its own (PerTestServices.h), and
// so with a strict user interface unless it installs its own: a message
// box, input box or dialog that the test did not script fails the test,
// naming the prompt's text, and is answered Cancel. A test that expects
// prompts installs a ScriptedUi (ScopedUi) for them; status texts,
// progress and yields pass unremarked. Compiled once and linked into every
// test binary.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/HeadlessServices.h"
#include "platform/ServiceSet.h"
#include "support/PerTestServices.h"
#include "support/ScriptedUi.h"

namespace testsupport {
namespace {

using StartHook = std::function<std::shared_ptr<void>(const platform::Services&)>;

std::vector<StartHook>& StartHooks() {
  static std::vector<StartHook> hooks;
  return hooks;
}

// One test's services: the headless ones with the strict Ui in place of
// the quiet one.
struct TestServices {
  platform::HeadlessServices headless;
  ScriptedUi ui;
  platform::Services set;
  TestServices() {
    headless.InstallInto(set);
    set.ui = &ui;
  }
};

class ServicesPerTest : public ::testing::EmptyTestEventListener {
  // Fresh ones for each test. They stay installed after the test, so what
  // the test's session does as it goes is held to them too; the next
  // test's replace them.
  void OnTestStart(const ::testing::TestInfo&) override {
    current_.reset();
    services_ = std::make_unique<TestServices>();
    current_.emplace(services_->set);
    for (const StartHook& hook : StartHooks()) held_.push_back(hook(services_->set));
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    while (!held_.empty()) held_.pop_back();
  }

  std::unique_ptr<TestServices> services_;
  std::optional<platform::CurrentServicesScope> current_;
  std::vector<std::shared_ptr<void>> held_;
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ServicesPerTest);
  return true;
}();

}  // namespace

void AtEachTestStart(StartHook begin) { StartHooks().push_back(std::move(begin)); }

}  // namespace testsupport
