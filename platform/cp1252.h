#pragma once
// Conversion between UTF-8 (text in memory) and Windows code page 1252
// (fixed-width text in files and on the wire).
//
// The five byte values that code page 1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map one to one onto U+0081 and so on, so every byte
// string converts to text and back unchanged (binary replies such as
// calibration tables rely on that).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace cp1252 {

inline constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline char32_t ToUnicode(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80];
  return b;
}

// Returns the code page byte of a code point, or '?' when it has none.
inline unsigned char FromUnicode(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  return '?';
}

inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the run of byte `c` that starts the bytes (a field's
// leading blanks, a blank field's padding), found eight bytes at a time:
// the fixed-width fields of a record are mostly such runs.
inline size_t LeadingRun(std::string_view bytes, char c) {
  const uint64_t run = 0x0101010101010101u * static_cast<unsigned char>(c);
  size_t n = 0;
  for (uint64_t word; n + 8 <= bytes.size(); n += 8) {
    std::memcpy(&word, bytes.data() + n, 8);
    if (word != run) break;
  }
  while (n < bytes.size() && bytes[n] == c) ++n;
  return n;
}

// The length of the run of byte `c` that ends the bytes (a field's
// trailing padding), found eight bytes at a time from the end.
inline size_t TrailingRun(std::string_view bytes, char c) {
  const uint64_t run = 0x0101010101010101u * static_cast<unsigned char>(c);
  size_t n = 0;
  for (uint64_t word; n + 8 <= bytes.size(); n += 8) {
    std::memcpy(&word, bytes.data() + bytes.size() - n - 8, 8);
    if (word != run) break;
  }
  while (n < bytes.size() && bytes[bytes.size() - n - 1] == c) ++n;
  return n;
}

// The length of the leading plain ASCII of a text (the same in UTF-8 and
// in the code page), found eight bytes at a time.
inline size_t AsciiPrefix(std::string_view bytes) {
  size_t ascii = 0;
  for (uint64_t word; ascii + 8 <= bytes.size(); ascii += 8) {
    std::memcpy(&word, bytes.data() + ascii, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  return ascii;
}

// True when every byte is below 0x80: the text is the same in UTF-8 and in
// code page 1252.
inline bool IsAscii(std::string_view bytes) { return AsciiPrefix(bytes) == bytes.size(); }

// Code page 1252 bytes to UTF-8.
inline std::string ToUtf8(std::string_view bytes) {
  // Plain ASCII is the same in both and is most of any record's text (and
  // its blank padding): it is copied whole, found eight bytes at a time.
  const size_t ascii = AsciiPrefix(bytes);
  if (ascii == bytes.size()) return std::string(bytes);
  // The rest is written in place: a code page character takes at most
  // three bytes of UTF-8.
  std::string out(ascii + 3 * (bytes.size() - ascii), '\0');
  std::memcpy(out.data(), bytes.data(), ascii);
  char* o = out.data() + ascii;
  for (char ch : bytes.substr(ascii)) {
    const char32_t c = ToUnicode(static_cast<unsigned char>(ch));
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// UTF-8 to code page 1252 bytes. A malformed sequence byte is taken as a
// code page byte of its own value, so no input is lost.
inline std::string FromUtf8(std::string_view text) {
  // Plain ASCII is the same in both and is copied whole.
  const size_t ascii = AsciiPrefix(text);
  if (ascii == text.size()) return std::string(text);
  // The rest is written in place: no character takes more bytes in the
  // code page than in UTF-8.
  std::string out(text.size(), '\0');
  std::memcpy(out.data(), text.data(), ascii);
  char* o = out.data() + ascii;
  size_t i = ascii;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c = b;
    size_t len = 1;
    if (b >= 0xC0 && b < 0xE0) len = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0) len = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF8) len = 4, c = b & 0x07;
    bool ok = len > 1 && i + len <= text.size();
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3F);
    }
    if (len > 1 && ok) {
      *o++ = static_cast<char>(FromUnicode(c));
      i += len;
    } else {
      *o++ = static_cast<char>(b);
      i += 1;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// The characters of a UTF-8 text that the code page cannot hold: stored,
// each would read back as "?" (or, for a byte that is no part of a
// well-formed character, as another letter). Each is given once, as
// UTF-8, in the order it first appears; such a byte is given as U+FFFD,
// as a file manager shows it. Empty when the text reads back as written.
inline std::vector<std::string> CharactersNotHeld(std::string_view text) {
  std::vector<std::string> found;
  auto note = [&found](std::string c) {
    for (const std::string& f : found)
      if (f == c) return;
    found.push_back(std::move(c));
  };
  for (size_t i = AsciiPrefix(text); i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t len = b >= 0xC0 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF8 ? 4 : 1;
    const std::string_view one = text.substr(i, len);
    bool wellFormed = len > 1 && one.size() == len;
    for (size_t k = 1; wellFormed && k < len; ++k) wellFormed = (static_cast<unsigned char>(one[k]) & 0xC0) == 0x80;
    if (!wellFormed) {
      note("\xEF\xBF\xBD");
      ++i;
      continue;
    }
    if (ToUtf8(FromUtf8(one)) != one) note(std::string(one));
    i += len;
  }
  return found;
}

}  // namespace cp1252
