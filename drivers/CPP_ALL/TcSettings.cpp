/*
 * Converts the text of settings lines into bounded numbers, flags and paths, and saves text
 * through an atomic write. The number conversions report no errors: text without a leading number
 * reads as 0.
 */
#include "TcSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/AtomicSave.h"
#include "platform/binio.h"

namespace tc {
namespace setfile {

long ReadInteger(const char* text) {
  errno = 0;
  // strtol skips leading blanks and stops at the first non-digit, so " 9600 ! note" gives 9600.
  long v = std::strtol(text, nullptr, 10);
  return v;
}

double ReadReal(const char* text, const char** end) {
  char* e = nullptr;
  double v = std::strtod(text, &e);
  if (end) *end = e;
  // strtod also accepts inf and nan, which must not reach the settings.
  return std::isfinite(v) ? v : 0.0;
}

float ToFloat(double v) {
  if (v > 3.4e38) return 3.4e38f;
  if (v < -3.4e38) return -3.4e38f;
  return static_cast<float>(v);
}

int64_t ToSeconds(double v) {
  // Converting a double beyond the int64_t range is undefined, so the limits come before the cast.
  if (v > 1e15) return static_cast<int64_t>(1e15);
  if (v < -1e15) return static_cast<int64_t>(-1e15);
  return static_cast<int64_t>(v);  // truncated
}

bool Contains(const char* line, const char* key) { return std::strstr(line, key) != nullptr; }

bool ValueOf(const char* line, const char*& value) {
  const char* eq = std::strchr(line, '=');
  if (!eq) return false;
  value = eq + 1;
  return true;
}

bool Flag(const char* value) { return ReadInteger(value) == 1; }

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a.set" gives "/", because the text before its slash is empty.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace setfile

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  try {
    binio::AtomicSave save(path);
    save.File().Write(text.data(), text.size());
    save.Commit();
    return true;
  } catch (const binio::IoError& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace tc
