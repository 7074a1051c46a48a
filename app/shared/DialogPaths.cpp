/*
 * Turns stored file names into the folder a file dialog opens in, the name it proposes and the
 * text a window shows. The folder choosers try their candidates in order of preference and take
 * the first that exists on disk. NewFileStartFolder only decides which candidates to offer and
 * leaves the trying to KindStartFolder.
 */
#include "shared/DialogPaths.h"

#include <algorithm>

#include "Folders.h"
#include "PathText.h"
#include "ProjectEntries.h"
#include "ProjectPaths.h"
#include "TextHelpers.h"

namespace {

size_t LastSeparator(const std::string& s) { return s.find_last_of("/\\"); }

}  // namespace

std::string DialogStartFolder(const std::string& lastFile, const std::function<std::string()>& dataFolder) {
  const std::string last = TrimString(lastFile);
  const size_t sep = LastSeparator(last);
  // A bare name such as "cell.dat" has no folder part, so it falls through to the project's
  // folder.
  if (sep != std::string::npos && !IsWindowsAbsolutePath(last)) {
    const std::string folder = CreateAbsolutePath(last.substr(0, sep));
    if (!folder.empty() && folder[0] == '/' && DirExists(folder)) return folder;
  }
  const std::string project = ProjectFolder();
  if (!project.empty() && DirExists(project)) return project;
  return dataFolder();
}

std::string KindStartFolder(const std::string& own, const std::string& last,
                            const std::function<std::string()>& fallback) {
  // The leading '/' is required so that a relative name cannot match something under the working
  // folder.
  const auto usable = [](const std::string& f) { return !f.empty() && f[0] == '/' && DirExists(f); };
  if (usable(own)) return own;
  if (const std::string project = ProjectFolder(); usable(project)) return project;
  if (usable(last)) return last;
  // Calling an empty std::function would throw, so a missing fallback gives "".
  return fallback ? fallback() : std::string();
}

std::string NewFileStartFolder(const std::string& lastFile, const std::function<std::string()>& dataFolder) {
  const std::string last = TrimString(lastFile);
  const size_t sep = LastSeparator(last);
  std::string lastFolder;
  if (sep != std::string::npos && !IsWindowsAbsolutePath(last)) lastFolder = CreateAbsolutePath(last.substr(0, sep));
  const std::string project = ProjectFolder();
  // The added "/" keeps a sibling apart: "/home/u/cells2" begins with "/home/u/cells" but does not
  // lie in it.
  const bool inProject = !project.empty() && (lastFolder == project || lastFolder.rfind(project + "/", 0) == 0);
  return KindStartFolder(inProject ? lastFolder : std::string(), lastFolder, dataFolder);
}

std::string DialogFileName(const std::string& proposed) {
  const std::string name = TrimString(proposed);
  const size_t sep = LastSeparator(name);
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

std::string ShownPath(const std::string& path) {
  const std::string p = TrimString(path);
  return IsWindowsAbsolutePath(p) ? p : CreateAbsolutePath(p);
}

std::string ShownProjectEntry(const std::string& entry) {
  const ProjectEntryParts parts = SplitProjectEntry(entry);
  if (parts.prefixed) return WithParentExperiment(ShownProjectEntry(parts.parent), ShownProjectEntry(parts.member));
  // Two leading backslashes mark a network path, which is shown unchanged.
  const bool relative = entry.size() > 1 && entry[0] == '\\' && entry[1] != '\\';
  if (!relative) return entry;
  std::string shown = entry.substr(1);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  return shown;
}

