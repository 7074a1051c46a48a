#pragma once
// Creating an object by its ProgID, in place of the platform's object
// registry: the library that serves the ProgID is loaded from the
// program's folder (or a folder added for tests and tools) and its one
// factory function makes the object. Callers reach the typed interface
// through QueryInterface with the interface's name.
#include <memory>
#include <string>
#include <string_view>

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

// Makes the object; nullptr with a reason in *error when the ProgID is
// unknown, its library can't be loaded or its factory refuses.
std::unique_ptr<ComObject> CreateObject(std::string_view progId, std::string* error = nullptr);
// Looks for object libraries in this folder before the program's folder.
void AddComSearchFolder(const std::string& folder);

}  // namespace platform
