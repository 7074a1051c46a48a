#pragma once
// Shared set-up of the graph model tests (the model tests' scripted Ui,
// trace capture, fresh project and temporary folder), and a builder of
// graph file bytes from the file's own offsets.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../experiment/ModelFixture.h"

namespace testsupport {

class GraphTest : public ModelTest {
 protected:
  bool Traced(const std::string& line) const {
    for (const auto& t : trace)
      if (t.find(line) != std::string::npos) return true;
    return false;
  }
};

// Graph file bytes put together at given offsets; starts as a full-length
// file of zero bytes.
class GraBytes {
 public:
  static constexpr size_t kSize = 7658;
  static constexpr size_t Trace(int k) { return 842 + 852 * static_cast<size_t>(k); }

  GraBytes() : b_(kSize, '\0') {}
  template <class T>
  GraBytes& Put(size_t off, T v) {
    std::memcpy(b_.data() + off, &v, sizeof v);
    return *this;
  }
  GraBytes& Flag(size_t off, bool v) { return Put<int16_t>(off, v ? -1 : 0); }
  GraBytes& Text(size_t off, size_t width, const std::string& s) {
    std::string f = s.substr(0, width);
    f.resize(width, ' ');
    b_.replace(off, width, f);
    return *this;
  }
  GraBytes& Fill(size_t off, size_t n, char c) {
    b_.replace(off, n, std::string(n, c));
    return *this;
  }
  const std::string& Bytes() const { return b_; }

 private:
  std::string b_;
};

// Offset of the first differing byte, or -1 when equal; easier to read in a
// failure than two 7658-byte strings.
inline long FirstDifference(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace testsupport
