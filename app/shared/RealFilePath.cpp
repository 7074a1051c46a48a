#include <filesystem>
#include <string>
#include <system_error>

#include "platform/AtomicSave.h"
#include "shared/PathForms.h"

std::string RealFilePath(const std::string& name) {
  const std::string path = AbsoluteFilePath(name);
  std::string real;
  try {
    real = binio::ResolveLinks(path);
  } catch (const binio::IoError&) {
    return path;  // a chain of links that never ends: the open says so
  }
  if (real == path) return path;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::weakly_canonical(real, ec);
  return ec ? real : full.string();
}
