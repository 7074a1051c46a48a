#pragma once
// The user's files of a try-out folder (its project folder and its data
// folder), a line each: path, size and modification time, in order.
// What a command wrote shows as a changed line.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

inline std::string UsersFiles(const std::string& tryOutFolder) {
  std::vector<std::string> lines;
  for (const char* part : {"/project", "/data"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tryOutFolder + part, ec)) {
      struct stat st {};
      if (!e.is_regular_file() || ::stat(e.path().c_str(), &st) != 0) continue;
      lines.push_back(e.path().string() + ' ' + std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) +
                      '.' + std::to_string(st.st_mtim.tv_nsec) + '\n');
    }
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& l : lines) text += l;
  return text;
}

}  // namespace testsupport
