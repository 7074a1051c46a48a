#include "MemFile.h"

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzzsupport {

namespace {

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::abort();
}

void WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) Fail("fuzz input: write");
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

MemFile::MemFile(const uint8_t* data, size_t size) {
  fd_ = ::memfd_create("galvora-fuzz-input", MFD_CLOEXEC);
  if (fd_ < 0) Fail("fuzz input: memfd_create");
  WriteAll(fd_, data, size);
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() { ::close(fd_); }

}  // namespace fuzzsupport
