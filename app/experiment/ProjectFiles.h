#pragma once
// Helpers of the project's member-file lists: entry forms and the tests
// that decide where a file stands.
#include <exception>
#include <string>

// The member's own name of a list entry: when the trimmed entry begins
// with a parent prefix ("[" ... "]"), the trimmed text after the first
// "]"; otherwise the trimmed entry. Unlike TrimOffParentExperiment, a
// "[" inside a member's path is left alone, so such a name is resolved
// to its own file.
std::string TrimOffParentEntry(const std::string& entry);

// True when `path` lies inside `folder` or one of its sub-folders: the
// path begins with the folder followed by a separator.
bool IsInsideFolder(const std::string& path, const std::string& folder);

// A file of the data folder, given by its stored name ("\untitled.tsc").
std::string NativeDataPath(const std::string& folder, const std::string& storedName);

// A document is never written under an empty name (which would leave a
// stray file in the working folder): run-time error 52.
void RequireFileName(const std::string& path);

// The number and text an error shows in the model's failure messages.
struct ErrorText {
  int number;
  std::string text;
};
ErrorText DescribeError(const std::exception& e);
