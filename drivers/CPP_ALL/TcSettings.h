#pragma once
// Reading a chamber settings file (.set), shared by every driver: each
// driver declares its own settings and the keys it reads beside its code
// (kestrova/KestrovaSettings.h, polvenn/PolvennSettings.h) and reads them
// through these helpers.
//
// Lines whose first character is '!' (or that are blank) are comments; a
// line starting with '%' holds a key and its value after '=':
//   %BaudRate = 9600   ! a trailing comment is harmless
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CLocale.h"

namespace tc {
namespace setfile {

inline constexpr char kSyntaxError[] = "Syntax error in init file:\n ";

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

long ReadInteger(const char* text);
// A number; 0 for one that is not finite. `end` (when given) is where
// reading stopped.
double ReadReal(const char* text, const char** end = nullptr);
// Clamped to the range of a float.
float ToFloat(double v);
// Whole seconds, truncated and clamped.
int64_t ToSeconds(double v);
bool Contains(const char* line, const char* key);
// The text after the line's '='; false when it has none.
bool ValueOf(const char* line, const char*& value);
// A flag is on exactly when its value reads as the integer 1.
bool Flag(const char* value);
// The folder of a file's path ("." for a bare name).
std::string FolderOf(const std::string& path);

// Reads the file in pieces of at most 255 characters (a line with its line
// end, or the first 255 characters of a longer one) and hands each to
// `parse` until it fails.
template <typename Parse>
bool ReadPieces(const std::string& path, std::string& message, Parse parse) {
  File f(std::fopen(path.c_str(), "r"));
  if (!f) {
    message = "Could not open initialisation file\n" + path;
    return false;
  }
  CLocaleScope c;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f.get())) {
    if (buf[0] == '\0' || buf[0] == '\n' || buf[0] == '\r' || buf[0] == '!') continue;
    if (!parse(buf, message)) return false;
  }
  return true;
}

// The first of `keys` (in their order) the line contains, or -1; with the
// syntax-error message when the line holds no key or its key has no '='.
template <size_t N>
int FindKey(const char* line, const char* const (&keys)[N], const char*& value, std::string& message) {
  int key = -1;
  for (size_t k = 0; k < N && key < 0; ++k)
    if (Contains(line, keys[k])) key = static_cast<int>(k);
  if (key < 0 || !ValueOf(line, value)) {
    message = std::string(kSyntaxError) + line;
    return -1;
  }
  return key;
}

}  // namespace setfile

// Writes text to a file through a temporary file beside it, renamed over
// the file once whole (binio::AtomicSave): a link at the name stays a link
// and the file it leads to is written; a read-only file is refused. False
// with the reason in `error` when the file was not written.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace tc
