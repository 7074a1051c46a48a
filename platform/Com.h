#pragma once
// Creating an object by its ProgID, in place of the platform's object
// registry: the library that serves the ProgID is loaded from the
// program's folder (or a folder added for tests and tools) and its one
// factory function makes the object. Callers reach the typed interface
// through QueryInterface with the interface's name.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ComObject {
 public:
  virtual ~ComObject() = default;
  // The object's interface of that name ("IGalvoraCtrl"), or nullptr.
  virtual void* QueryInterface(std::string_view interfaceName) = 0;
};

// The factory every object library exports: (ProgID) -> new object or nullptr.
using ComFactoryFn = ComObject* (*)(const char* progId);
inline constexpr const char* kComFactorySymbol = "GalvoraCreateObject";

// The object libraries a service set has loaded and the folders it looks
// for them in before the program's folder. A loaded library is never
// unloaded: the objects it made may outlive the set. Sets made from one
// another share theirs.
class ObjectLibraries {
 public:
  void AddSearchFolder(const std::string& folder);
  // The library's handle, loaded on first use; nullptr with the loader's
  // reason in `lastError` when no folder holds a loadable one.
  void* Load(const char* library, std::string& lastError);

 private:
  std::mutex mutex_;
  std::vector<std::string> folders_;
  std::map<std::string, void*> loaded_;
};

// Makes the object through the current service set's object libraries; nullptr with a reason in *error when the ProgID is
// unknown, its library can't be loaded or its factory refuses.
std::unique_ptr<ComObject> CreateObject(std::string_view progId, std::string* error = nullptr);
// The current set looks for object libraries in this folder before the
// program's folder.
void AddComSearchFolder(const std::string& folder);

}  // namespace platform
