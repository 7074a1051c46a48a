#pragma once
// Runs code as one event handler of the program, as a user's click comes:
// handed to the application as an event for `context`, with the test
// waiting in the event loop until the handler has returned (or failed).
// Code that waits in a nested event loop then does so inside a handler,
// as it does in the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <functional>

namespace testsupport {

inline void RunAsEvent(QObject* context, const std::function<void()>& f,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
  bool returned = false;
  QMetaObject::invokeMethod(
      context,
      [f, &returned] {
        struct Returned {
          bool& flag;
          ~Returned() { flag = true; }
        } mark{returned};
        f();
      },
      Qt::QueuedConnection);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!returned && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(returned) << "the handler did not return";
}

}  // namespace testsupport
