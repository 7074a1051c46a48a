/*
 * Turns a ProgID into a live object: CreateObject finds the library that serves it in a fixed
 * table, has the current service set's ObjectLibraries load it, and calls the factory the library
 * exports. Handles are kept by library name, so later requests skip the folder search. A failure
 * comes back as nullptr with a reason.
 */
#include "platform/Com.h"
#include "platform/ProgramFolders.h"
#include "platform/ServiceSet.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace platform {
namespace {

struct ProgIdEntry {
  const char* progId;
  const char* library;
};

// ProgIDs (with and without their version) and the libraries that serve them.
const ProgIdEntry kProgIds[] = {
    {"GalvoraControl.GalvoraCtrl", "libgalvoracontrol.so"},
    {"GalvoraControl.GalvoraCtrl.1", "libgalvoracontrol.so"},
    {"GalvoraSupport.GalvoraSupport", "libgalvorasupport.so"},
    {"GalvoraSupport.GalvoraSupport.1", "libgalvorasupport.so"},
};

}  // namespace

void ObjectLibraries::AddSearchFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(mutex_);
  folders_.push_back(folder);
}

void* ObjectLibraries::Load(const char* library, std::string& lastError) {
  // Held through dlopen as well, so a second thread asking for the same library waits and then
  // finds its handle in the map.
  std::lock_guard<std::mutex> g(mutex_);
  if (auto it = loaded_.find(library); it != loaded_.end()) return it->second;
  // The program's folder joins a copy, so it stays last however many folders are added later.
  std::vector<std::string> folders = folders_;
  folders.push_back(ProgramLibraryFolder());
  for (const auto& f : folders) {
    if (f.empty()) continue;
    std::string path = f + "/" + library;
    if (::access(path.c_str(), R_OK) != 0) continue;
    if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      loaded_[library] = handle;
      return handle;
    }
    // A failed load doesn't end the search; the last failure's reason is kept. Unreadable or
    // absent files leave lastError alone, which CreateObject reports as "not found".
    const char* e = ::dlerror();
    lastError = e ? e : "dlopen failed";
  }
  return nullptr;
}

void AddComSearchFolder(const std::string& folder) { CurrentServices().objects->AddSearchFolder(folder); }

std::unique_ptr<ComObject> CreateObject(std::string_view progId, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  const char* library = nullptr;
  for (const auto& e : kProgIds)
    if (progId == e.progId) library = e.library;
  if (!library) return fail("Unknown ProgID " + std::string(progId));

  std::string lastError;
  void* handle = CurrentServices().objects->Load(library, lastError);
  if (!handle) return fail(lastError.empty() ? std::string(library) + " not found beside the program" : lastError);
  auto factory = reinterpret_cast<ComFactoryFn>(::dlsym(handle, kComFactorySymbol));
  if (!factory) return fail(std::string(library) + " has no object factory");
  // A string_view need not end in a null character, which the factory's C string must have.
  std::string id(progId);
  ComObject* obj = factory(id.c_str());
  if (!obj) return fail("The object " + id + " could not be created");
  return std::unique_ptr<ComObject>(obj);
}

}  // namespace platform
