#pragma once
// File names kept in the fixed text fields of the program's own files
// (project, experiment, graph): code page 1252, at most 256 characters. A
// name those fields cannot hold would read back as another name (a "?" for
// each letter the code page lacks, or cut short), which no longer names the
// file: such a name is refused where it is chosen, never stored.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kStoredNameWidth = 256;

// What is not done when a name is refused, said at the end of the refusal.
inline constexpr const char* kNameNotAdded = "The file is not added to the project.";
inline constexpr const char* kNameNotSaved = "The file is not saved. Choose another name for it.";
inline constexpr const char* kNameNotRenamed = "The file is not renamed.";
inline constexpr const char* kNameNotChosen = "The data file is not changed. Choose another name for it.";

// Why `stored` (a name in the form it would be stored in) cannot be stored
// as it is, in words for the user: the letters the files cannot hold, or
// that it is too long. Empty when it reads back as written.
std::string StoredNameProblem(std::string_view stored, size_t width = kStoredNameWidth);

// The message that refuses the file `path` for that problem, ended by what
// is not done (kNameNotAdded, ...).
std::string StoredNameRefusal(const std::string& path, const std::string& problem, std::string_view notDone);
