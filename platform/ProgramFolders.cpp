/*
 * Resolves the running executable's folder through /proc and joins a build-set relative path to
 * it, falling back to that folder when the result is no directory. Nothing is cached, so each call
 * looks again.
 */
#include "platform/ProgramFolders.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#ifndef GALVORA_RELATIVE_LIBDIR
#define GALVORA_RELATIVE_LIBDIR "../lib/galvora"
#endif
#ifndef GALVORA_RELATIVE_FILESDIR
#define GALVORA_RELATIVE_FILESDIR "../share/galvora"
#endif

namespace platform {
namespace {

// With /opt/g/bin and ../lib/galvora the result is /opt/g/lib/galvora if that directory exists.
// Passing ec makes a failed check fall back instead of throwing.
std::string InstalledOr(const std::string& executableFolder, const char* relative) {
  std::error_code ec;
  const std::filesystem::path installed = std::filesystem::path(executableFolder) / relative;
  if (std::filesystem::is_directory(installed, ec))
    return std::filesystem::weakly_canonical(installed, ec).string();
  return executableFolder;
}

}  // namespace

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  // readlink writes no terminator; its returned count sets the length.
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<size_t>(n));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A slash at 0 keeps the root, where substr would return an empty path.
  return slash == 0 ? "/" : path.substr(0, slash);
}

const char* RelativeLibraryFolder() { return GALVORA_RELATIVE_LIBDIR; }
const char* RelativeFilesFolder() { return GALVORA_RELATIVE_FILESDIR; }

std::string LibraryFolderOf(const std::string& executableFolder) {
  return InstalledOr(executableFolder, RelativeLibraryFolder());
}
std::string FilesFolderOf(const std::string& executableFolder) {
  return InstalledOr(executableFolder, RelativeFilesFolder());
}

std::string ProgramLibraryFolder() { return LibraryFolderOf(ExecutableFolder()); }
std::string ProgramFilesFolder() { return FilesFolderOf(ExecutableFolder()); }

}  // namespace platform
