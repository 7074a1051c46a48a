#include "PackedInput.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace fuzzsupport {

namespace {

constexpr uint8_t kRun = 0xA5;
constexpr uint8_t kCopy = 0xA6;
constexpr size_t kMaxRun = size_t{1} << 16;
constexpr size_t kMaxCopy = size_t{1} << 24;
// Shorter repeats are cheaper as runs or literal bytes.
constexpr size_t kMinRun = 5;
constexpr size_t kMinCopy = 8;

size_t Little(const uint8_t* p, int bytes) {
  size_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void PutLittle(std::vector<uint8_t>& out, size_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

size_t RunLength(const std::vector<uint8_t>& d, size_t at) {
  size_t n = 1;
  while (at + n < d.size() && n < kMaxRun && d[at + n] == d[at]) ++n;
  return n;
}

size_t MatchLength(const std::vector<uint8_t>& d, size_t from, size_t at) {
  size_t n = 0;
  while (at + n < d.size() && n < kMaxCopy && d[from + n] == d[at + n]) ++n;
  return n;
}

uint32_t Key(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
         static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

}  // namespace

std::vector<uint8_t> Unpack(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.resize(UnpackInto(data, size, out));
  return out;
}

size_t UnpackInto(const uint8_t* data, size_t size, std::vector<uint8_t>& buffer, size_t limit) {
  // Written a block at a time: a mutated length unpacks a megabyte, and
  // byte by byte that cost more than reading the document.
  if (buffer.size() != kMaxUnpacked) buffer.resize(kMaxUnpacked);
  limit = std::min(limit, kMaxUnpacked);
  uint8_t* const p = buffer.data();
  size_t n = 0;
  size_t i = 0;
  while (i < size && n < limit) {
    const uint8_t b = data[i];
    const size_t room = limit - n;
    if (b == kRun && i + 4 <= size) {
      const size_t length = std::min(Little(data + i + 2, 2) + 1, room);
      std::memset(p + n, data[i + 1], length);
      n += length;
      i += 4;
    } else if (b == kCopy && i + 7 <= size) {
      const size_t distance = Little(data + i + 1, 3) + 1;
      const size_t length = std::min(Little(data + i + 4, 3) + 1, room);
      if (distance <= n) {
        // As byte by byte: a copy longer than its distance repeats it. Each
        // block starts a whole number of distances in, so it copies from the
        // start of the repeat what is already written.
        const size_t from = n - distance;
        for (size_t k = 0; k < length;) {
          const size_t block = std::min(length - k, distance + k);
          std::memcpy(p + n + k, p + from, block);
          k += block;
        }
        n += length;
      }
      i += 7;
    } else {
      p[n++] = b;
      ++i;
    }
  }
  return n;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& d) {
  std::vector<uint8_t> out;
  std::unordered_map<uint32_t, size_t> seen;  // the latest place of each four bytes
  size_t i = 0;
  while (i < d.size()) {
    const size_t run = RunLength(d, i);
    size_t copy = 0, distance = 0;
    if (i + 4 <= d.size()) {
      auto it = seen.find(Key(d, i));
      if (it != seen.end() && i - it->second <= kMaxCopy) {
        copy = MatchLength(d, it->second, i);
        distance = i - it->second;
      }
    }
    size_t step = 1;
    if (run >= kMinRun && run >= copy) {
      out.insert(out.end(), {kRun, d[i]});
      PutLittle(out, run - 1, 2);
      step = run;
    } else if (copy >= kMinCopy) {
      out.push_back(kCopy);
      PutLittle(out, distance - 1, 3);
      PutLittle(out, copy - 1, 3);
      step = copy;
    } else if (d[i] == kRun || d[i] == kCopy) {
      out.insert(out.end(), {kRun, d[i], 0, 0});
    } else {
      out.push_back(d[i]);
    }
    for (size_t k = i; k < i + step && k + 4 <= d.size(); ++k) seen[Key(d, k)] = k;
    i += step;
  }
  return out;
}

}  // namespace fuzzsupport
