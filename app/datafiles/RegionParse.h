#pragma once
// The parse of a region of the .dat word stream that the threaded
// decodings share: a region is cut at a unit or channel header and parsed
// whole into its headers and the runs of plain readings between them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "datafiles/ColumnMath.h"
#include "datafiles/DataReaderDecode.h"

namespace datareader_detail {

// What a region's parse finds, in file order: a header (Rows 0, Off just
// after it) or the readings of the channel in force between two headers
// (Rows of them, the first at Off; End is where the next header, the odd
// item or the region's end stands).
struct Found {
  uint32_t Off = 0;
  uint32_t End = 0;
  int32_t Rows = 0;
  uint16_t Header = 0;
  bool Delimited = true;  // its readings lie 8 bytes apart (ScaleDelimited)
};

struct Region {
  size_t Begin = 0, End = 0;
  size_t Stop = 0;   // where its parse stopped
  bool Odd = false;  // it stopped at an item for the single-threaded path
  std::vector<Found> found;
};


inline bool IsEscape(const uint8_t* p) { return p[0] == 0x00 && p[1] == 0x80; }

// Region g of b parsed item by item from its beginning, as the plain path
// classes the items; it stops at its end or at an item the plain path
// leaves to the item path (a time stamp, a doubled escape, an escape as a
// current word) or that moves a channel's clock (0x26).
inline void ParseRegion(const uint8_t* b, Region& g) {
  g.found.clear();
  g.Odd = false;
  size_t p = g.Begin;
  size_t lastReading = 0;
  Found run;
  auto close = [&] {
    if (run.Rows == 0) return;
    run.End = static_cast<uint32_t>(p);
    g.found.push_back(run);
    run = Found();
  };
  while (p + 4 <= g.End) {
    uint16_t w, w2;
    const Quad q = Classify(b + p, w, w2);
    if (q == Quad::Reading) {
      if (w2 == datafiles::kEscape) {
        g.Odd = true;
        break;
      }
      if (run.Rows++ == 0) run.Off = static_cast<uint32_t>(p);
      else if (p != lastReading + 8) run.Delimited = false;
      lastReading = p;
      p += 4;
      // The readings that follow, each behind its delimiter, are counted
      // 8 bytes at a time.
      if (p + 8 <= g.End && DelimiterQuad(QuadAt(b + p))) {
        const int32_t n = DelimitedReadings(b + p + 4, b + g.End - 4, INT32_MAX);
        if (n > 0) {
          run.Rows += n;
          lastReading = p + 4 + 8 * static_cast<size_t>(n - 1);
          p += 4 + 8 * static_cast<size_t>(n);
        }
      }
      continue;
    }
    if (q == Quad::Delimiter) {
      p += 4;
      continue;
    }
    if (q == Quad::Other || (w2 >> 8) == 0x26) {
      g.Odd = true;
      break;
    }
    close();
    p += 4;
    Found h;
    h.Off = h.End = static_cast<uint32_t>(p);
    h.Header = w2;
    g.found.push_back(h);
  }
  close();
  g.Stop = p;
}

// The next unit or channel header (an escape word, then a header word of
// code 0xFF or 0xFE) at or after from on a word boundary; to when none
// begins before it.
inline size_t NextBlockStart(const uint8_t* b, size_t from, size_t to) {
  for (size_t i = from; i + 4 <= to; i += 2)
    if (IsEscape(b + i) && (b[i + 3] == 0xFF || b[i + 3] == 0xFE)) return i;
  return to;
}

}  // namespace datareader_detail
