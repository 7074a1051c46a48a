#pragma once
// The packed form of a fuzz input for the documents of fixed layout (the
// hardware list and the experiment are 220 KB of slots, a schedule step
// some 8 KB): most of such a file is runs of blanks or zeros and copies of
// an empty slot, so the fuzzer works on a few KB and the reader still gets
// the whole document, every record kind included.
//
// A packed input is read byte by byte:
//   A5 c n0 n1           c, (n + 1) times (n little-endian)
//   A6 d0 d1 d2 n0 n1 n2 copy n + 1 bytes from d + 1 bytes back (they may
//                        overlap what is being written, as a repeat)
//   any other byte       itself
// A5 and A6 themselves are written as runs of one. An operation cut short
// by the end of the input stands for its bytes as they are, a copy from
// before the start copies nothing, and the unpacked document stops at
// kMaxUnpacked bytes. So every input unpacks to something, and an input
// without A5 or A6 is the document itself.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

inline constexpr size_t kMaxUnpacked = 1u << 20;

std::vector<uint8_t> Unpack(const uint8_t* data, size_t size);
// The same into the front of `buffer`, made kMaxUnpacked long on first use
// and used again as it is (a target unpacks every input into one buffer,
// allocated once); returns the unpacked length. Unpacking stops at `limit`
// bytes: a target that reads no more than that many gets the same bytes
// without the rest being written.
size_t UnpackInto(const uint8_t* data, size_t size, std::vector<uint8_t>& buffer, size_t limit = kMaxUnpacked);
// The packed form of a document (what the seed writer writes): Unpack of
// it gives the document back.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& document);

}  // namespace fuzzsupport
