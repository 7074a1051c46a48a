#pragma once
#include <functional>

#include "platform/ErrorReport.h"

// Number of the program error that f raises, 0 when it raises none.
inline int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::AppError& e) {
    return e.Number();
  }
  return 0;
}
