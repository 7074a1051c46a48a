// Every test of the program's code runs in a program session of its own:
// what one test leaves in the options, the services, the hardware list or
// the windows is gone before the next one begins, and no test resets them
// by hand. Compiled once and linked into each test binary that links the
// program's code.
#include <gtest/gtest.h>

#include <memory>

#include "shared/Session.h"

namespace {

class SessionPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    session_ = std::make_unique<app::Session>();
    current_ = std::make_unique<app::CurrentSessionScope>(*session_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    current_.reset();
    session_.reset();
  }

  std::unique_ptr<app::Session> session_;
  std::unique_ptr<app::CurrentSessionScope> current_;
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SessionPerTest);
  return true;
}();

}  // namespace
