#pragma once
// Each test of a test binary runs with a service set of its own, current
// for the test: a strict Ui (ScriptedUi: a prompt the test did not script
// fails it), settings in memory, the system clock, the desktop shell, the
// error report shown through the Ui, the headless timers and the system's
// GPIB bus. A test installs its own doubles over them (ScopedUi,
// ScopedClock, FakeTimers ...).
#include <functional>
#include <memory>

#include "platform/ServiceSet.h"

namespace testsupport {

// Called at the start of each test with the test's services, after they
// are current; what it answers is kept until the test ends. The per-test
// session uses it to take the test's services into its own set.
void AtEachTestStart(std::function<std::shared_ptr<void>(const platform::Services&)> begin);

}  // namespace testsupport
