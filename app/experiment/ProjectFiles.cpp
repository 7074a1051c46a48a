/*
 * Compares and joins paths as plain text, without asking the disk, and turns exceptions into
 * numbered errors.
 */
#include "experiment/ProjectFiles.h"

#include "platform/ErrorReport.h"
#include "platform/binio.h"
#include "shared/TextHelpers.h"

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  if (f.empty()) return false;
  // The separator test keeps a sibling out: for folder "/a/", trimmed to "/a", "/a/b" is inside
  // but "/abc" is not.
  return path.size() > f.size() + 1 && path.compare(0, f.size(), f) == 0 &&
         (path[f.size()] == '/' || path[f.size()] == '\\');
}

std::string NativeDataPath(const std::string& folder, const std::string& storedName) {
  std::string name = storedName;
  for (char& c : name)
    if (c == '\\') c = '/';
  std::string f = folder;
  while (!f.empty() && f.back() == '/') f.pop_back();
  // No separator is added, so storedName must bring its own: "/d/" and "\x.tsc" give "/d/x.tsc".
  return f + name;
}

void RequireFileName(const std::string& path) {
  if (TrimString(path).empty()) throw platform::AppError(52, "Bad file name or number");
}

ErrorText DescribeError(const std::exception& e) {
  if (auto* a = dynamic_cast<const platform::AppError*>(&e)) return {a->Number(), a->what()};
  // A file that ends before its record does.
  if (dynamic_cast<const binio::FormatError*>(&e)) return {62, "Input past end of file"};
  // Any other exception gets 75 with its own text.
  return {75, e.what()};
}
