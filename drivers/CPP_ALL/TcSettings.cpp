#include "TcSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tc {
namespace setfile {

long ReadInteger(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  return v;
}

double ReadReal(const char* text, const char** end) {
  char* e = nullptr;
  double v = std::strtod(text, &e);
  if (end) *end = e;
  return std::isfinite(v) ? v : 0.0;
}

float ToFloat(double v) {
  if (v > 3.4e38) return 3.4e38f;
  if (v < -3.4e38) return -3.4e38f;
  return static_cast<float>(v);
}

int64_t ToSeconds(double v) {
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
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace setfile

namespace {

// The file a name stands for: a link's target (a link left dangling has
// none: empty); the name itself otherwise.
std::string FileNamedBy(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string target(real);
  std::free(real);
  return target;
}

}  // namespace

bool WriteFileAtomically(const std::string& named, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + std::strerror(errno);
    return false;
  };
  // A link stays a link: the file it leads to is the one written. A file
  // the user made read-only is refused, whoever runs the program.
  const std::string path = FileNamedBy(named);
  if (path.empty()) {
    errno = ENOENT;
    return fail("cannot write " + named + ", a link that leads to no file");
  }
  struct stat old {};
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  if (replacing && (old.st_mode & 0222) == 0) {
    errno = EACCES;
    return fail("cannot write " + path + ", a read-only file");
  }
  auto slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmpl = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return fail("cannot create a file beside " + path);
  std::string tmp(buf.data());
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = e;
      return fail("cannot write " + tmp);
    }
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, replacing ? (old.st_mode & 07777) : 0644);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail("cannot write " + tmp);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail("cannot replace " + path);
  }
  return true;
}

}  // namespace tc
