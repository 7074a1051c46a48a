#pragma once
// One fuzz input as a file that lives in memory only.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// The bytes of one input as an anonymous in-memory file; Path() names it
// (/proc/self/fd/N) for readers that open a file by name. Closed, and gone,
// with the object.
class MemFile {
 public:
  MemFile(const uint8_t* data, size_t size);
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace fuzzsupport
