#include "platform/Display.h"

#include <cstdlib>

namespace platform {

bool DisplayFound(const std::function<const char*(const char*)>& variable) {
  const auto set = [&](const char* name) {
    const char* v = variable(name);
    return v && *v;
  };
  const char* qpa = variable("QT_QPA_PLATFORM");
  const std::string platforms = qpa ? qpa : "";
  if (platforms.empty()) return set("DISPLAY") || set("WAYLAND_DISPLAY");
  // Qt tries each platform of the list in turn; one that can start will do.
  for (size_t start = 0; start <= platforms.size();) {
    size_t end = platforms.find(';', start);
    if (end == std::string::npos) end = platforms.size();
    const std::string entry = platforms.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find(':'));  // "xcb:option=..."
    start = end + 1;
    if (name.empty()) continue;
    if (name == "xcb") {
      if (set("DISPLAY")) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      if (set("WAYLAND_DISPLAY")) return true;
    } else {
      return true;
    }
  }
  return false;
}

bool DisplayFound() {
  return DisplayFound([](const char* name) { return std::getenv(name); });
}

std::string NoDisplayText(const std::string& program) {
  return program + ": no display was found; without one, start it with xvfb-run -a " + program +
         " or QT_QPA_PLATFORM=offscreen " + program;
}

}  // namespace platform
