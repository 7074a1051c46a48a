#pragma once
// Number of the program error that a call raises.
#include <functional>

#include "platform/ErrorReport.h"

namespace testsupport {

// Number of the program error that f raises, 0 when it raises none.
inline int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::AppError& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace testsupport
