/*
 * Decides from environment variables whether Qt could open a window. One walk over QT_QPA_PLATFORM
 * serves both questions: DisplayFound only asks that a server's variable be set, while
 * DisplayAnswers also connects to the server it names. The connection goes through client
 * libraries opened at run time, so the program itself needs no link to them.
 */
#include "platform/Display.h"

#include <dlfcn.h>

#include <cstdlib>

#include "ProgramEnd.h"

namespace platform {

namespace {

using Reach = std::function<bool(DisplayServer, const char* value)>;

// Whether one of the platforms Qt would try can start, a platform with a
// server when `reach` takes its variable's value.
bool UsablePlatform(const std::function<const char*(const char*)>& variable, const Reach& reach) {
  // Called only when a platform needs its server, so a list such as "offscreen;xcb" is accepted
  // without any connection being tried.
  const auto x11 = [&] { return reach(DisplayServer::X11, variable("DISPLAY")); };
  const auto wayland = [&] { return reach(DisplayServer::Wayland, variable("WAYLAND_DISPLAY")); };
  const char* qpa = variable("QT_QPA_PLATFORM");
  const std::string platforms = qpa ? qpa : "";
  // An empty QT_QPA_PLATFORM counts as unset: X11 is tried first, then Wayland.
  if (platforms.empty()) return x11() || wayland();
  // Qt tries each platform of the list in turn; one that can start will do.
  for (size_t start = 0; start <= platforms.size();) {
    // For "xcb:a=1;offscreen" the first pass takes "xcb:a=1", cuts it to "xcb" and sets start to
    // 8; if X11 can't be reached, the second pass takes "offscreen" and answers true.
    size_t end = platforms.find(';', start);
    if (end == std::string::npos) end = platforms.size();
    const std::string entry = platforms.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find(':'));  // "xcb:option=..."
    start = end + 1;
    if (name.empty()) continue;
    if (name == "xcb") {
      // An unreachable server only rules out this entry; the loop goes on to the next.
      if (x11()) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      // A prefix test, so that variants such as "wayland-egl" need the Wayland server too.
      if (wayland()) return true;
    } else {
      return true;
    }
  }
  return false;
}

bool Named(const char* value) { return value && *value; }

// A client library's functions, loaded for one connection.
class ClientLibrary {
 public:
  explicit ClientLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
  ~ClientLibrary() {
    const platform::InDestructor inDestructor;
    if (handle_) ::dlclose(handle_);
  }
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;
  template <class F>
  F* Function(const char* name) const {
    // Null when the library or the symbol is absent; callers check their pointers before the first
    // call.
    return handle_ ? reinterpret_cast<F*>(::dlsym(handle_, name)) : nullptr;
  }

 private:
  void* handle_;
};

bool ConnectToX(const std::string& name) {
  const ClientLibrary xcb("libxcb.so.1");
  auto* connect = xcb.Function<void*(const char*, int*)>("xcb_connect");
  auto* hasError = xcb.Function<int(void*)>("xcb_connection_has_error");
  auto* disconnect = xcb.Function<void(void*)>("xcb_disconnect");
  if (!connect || !hasError || !disconnect) return false;
  // xcb_connect always answers a connection; one that failed holds the error.
  void* c = connect(name.c_str(), nullptr);
  const bool answered = c && hasError(c) == 0;
  // A failed xcb connection is still an object that must be released, so this depends on c alone
  // and not on `answered`.
  if (c) disconnect(c);
  return answered;
}

bool ConnectToWayland(const std::string& name) {
  const ClientLibrary wayland("libwayland-client.so.0");
  auto* connect = wayland.Function<void*(const char*)>("wl_display_connect");
  auto* disconnect = wayland.Function<void(void*)>("wl_display_disconnect");
  if (!connect || !disconnect) return false;
  void* display = connect(name.c_str());
  if (display) disconnect(display);
  return display != nullptr;
}

}  // namespace

bool DisplayFound(const std::function<const char*(const char*)>& variable) {
  return UsablePlatform(variable, [](DisplayServer, const char* value) { return Named(value); });
}

bool DisplayFound() {
  return DisplayFound([](const char* name) { return std::getenv(name); });
}

bool DisplayAnswers(const std::function<const char*(const char*)>& variable, const DisplayConnect& connect) {
  // Named comes first because `connect` takes a std::string, which must not be built from a null
  // pointer.
  return UsablePlatform(variable,
                        [&](DisplayServer server, const char* value) { return Named(value) && connect(server, value); });
}

bool ConnectToDisplay(DisplayServer server, const std::string& name) {
  return server == DisplayServer::X11 ? ConnectToX(name) : ConnectToWayland(name);
}

bool DisplayAnswers() {
  return DisplayAnswers([](const char* name) { return std::getenv(name); }, ConnectToDisplay);
}

std::string NoDisplayText(const std::string& program) {
  return program + ": no display was found; without one, start it with xvfb-run -a " + program +
         " or QT_QPA_PLATFORM=offscreen " + program;
}

}  // namespace platform
