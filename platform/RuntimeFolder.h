#pragma once
// The user's private runtime folder where the session names none, and the
// test that a folder is fit to hold the user's sockets. The program (its Qt
// start-up and its station link) and the simulated station share both, so
// they agree on where the station's socket lies.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

// galvora-<uid> in $TMPDIR (when it names an absolute folder), else in /tmp.
inline std::string FallbackRuntimeFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  return base + "/galvora-" + std::to_string(::getuid());
}

// Why `dir` may not hold the user's sockets, or "" when it is a real folder
// (no link) of this user that nobody else may write to. A folder in a
// shared place that another user owns or may write to could hand the
// program a socket of someone else's.
inline std::string PrivateFolderProblem(const std::string& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return "the folder " + dir + " cannot be used (" + std::strerror(errno) + ")";
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  if (st.st_uid != ::getuid()) return "the folder " + dir + " belongs to another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "the folder " + dir + " may be written by other users";
  return {};
}

}  // namespace platform
