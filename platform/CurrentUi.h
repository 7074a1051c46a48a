#pragma once
// The user interface of the current platform service set, its application
// title, and the busy cursor shown through it.
#include <string>

namespace platform {

class Ui;

// The current service set's Ui; MissingPlatformService when it has none.
Ui& ui();

// The current service set's application title, used for message boxes.
const std::string& AppTitle();

// The hourglass for the length of a scope: set on entry, cleared on leaving,
// by return or by exception.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace platform
