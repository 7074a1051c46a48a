#pragma once
// Helpers of the project's member-file lists: the tests that decide
// where a file stands. An entry's parts are shared/ProjectEntries.h's.
#include <exception>
#include <string>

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
