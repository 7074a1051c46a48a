#pragma once
// The per-row arithmetic of the columnar decoding, shared by its serial and
// its threaded passes: splitting channel clocks into whole seconds,
// fractions and dates, and a channel's running charge.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "datafiles/DataReaderDecode.h"

namespace datareader_detail {

// Where SplitRows takes each row's channel clock from: the seconds column
// itself, or a channel's clock moved on by its interval row by row (kept
// in registers, so the pass does not wait to read back what it has just
// written).
struct ClocksInColumn {
  const double* seconds;
#if defined(__SSE2__)
  __m128d Pair(int32_t i) { return _mm_loadu_pd(seconds + i); }
#endif
  double One(int32_t i) { return seconds[i]; }
};
struct ClocksByInterval {
  double time;
  float interval;
#if defined(__SSE2__)
  __m128d Pair(int32_t) {
    const double first = time += interval;
    const double second = time += interval;
    return _mm_set_pd(second, first);
  }
#endif
  double One(int32_t) { return time += interval; }
};

// What SplitRows hands each row's elapsed seconds to besides the seconds
// column: nothing.
struct NothingAlong {
#if defined(__SSE2__)
  void Pair(int32_t, __m128d) {}
#endif
  void One(int32_t, double) {}
};

// Whole seconds, fraction, elapsed seconds and date of rows [from, to):
// nothing here depends on another row, so two rows are worked out at a
// time, with the very operations SplitClock does one by one. Each row's
// channel clock comes from clocks; seconds is given its elapsed seconds,
// and along is handed them too, in the rows' order (while they are still
// in registers).
template <class Clocks, class Along>
inline void SplitRows(Clocks& clocks, double* seconds, double* date, float* fraction, int32_t from, int32_t to,
                      double start, Along& along) {
  int32_t i = from;
#if defined(__SSE2__)
  const __m128d lowest = _mm_set1_pd(-1e12), highest = _mm_set1_pd(1e12), magic = _mm_set1_pd(0x1.8p52);
  const __m128d one = _mm_set1_pd(1.0), tenThousand = _mm_set1_pd(10000.0), half = _mm_set1_pd(0.5);
  const __m128d day = _mm_set1_pd(86400.0), startDate = _mm_set1_pd(start);
  const __m128i lastK = _mm_set1_epi32(9999);
  const __m128d tenth = _mm_set1_pd(1e-4);
  __m128d lastWhole = _mm_set1_pd(NAN), lastDate = _mm_setzero_pd();
  for (; i + 2 <= to; i += 2) {
    const __m128d clock = clocks.Pair(i);
    // Out of range (or not a number): 0.
    const __m128d ct = _mm_and_pd(clock, _mm_and_pd(_mm_cmpgt_pd(clock, lowest), _mm_cmplt_pd(clock, highest)));
    const __m128d nearest = _mm_sub_pd(_mm_add_pd(ct, magic), magic);
    const __m128d w = _mm_sub_pd(nearest, _mm_and_pd(_mm_cmpgt_pd(nearest, ct), one));
    const __m128d f32 = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(ct, w)));
    const __m128i k = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(f32, tenThousand), half));
    const __m128i carry = _mm_cmpgt_epi32(k, lastK);
    const __m128d whole = _mm_add_pd(w, _mm_and_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(carry, carry)), one));
    const __m128 f = _mm_andnot_ps(_mm_castsi128_ps(carry), _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(k), tenth)));
    const __m128d elapsed = _mm_add_pd(whole, _mm_cvtps_pd(f));
    _mm_storeu_pd(seconds + i, elapsed);
    along.Pair(i, elapsed);
    // The date changes once a second: it is divided out only then.
    if (_mm_movemask_pd(_mm_cmpeq_pd(whole, lastWhole)) != 3) {
      lastDate = _mm_add_pd(startDate, _mm_div_pd(whole, day));
      lastWhole = _mm_unpackhi_pd(whole, whole);
      _mm_storeu_pd(date + i, lastDate);
      lastDate = _mm_unpackhi_pd(lastDate, lastDate);
    } else {
      _mm_storeu_pd(date + i, lastDate);
    }
    _mm_storel_pi(reinterpret_cast<__m64*>(fraction + i), f);
  }
#endif
  for (; i < to; ++i) {
    double whole;
    float f;
    SplitClock(clocks.One(i), whole, f);
    const double elapsed = whole + f;
    seconds[i] = elapsed;
    along.One(i, elapsed);
    fraction[i] = f;
    date[i] = start + whole / 86400.0;
  }
}
template <class Clocks>
inline void SplitRows(Clocks& clocks, double* seconds, double* date, float* fraction, int32_t from, int32_t to,
                      double start) {
  NothingAlong nothing;
  SplitRows(clocks, seconds, date, fraction, from, to, start, nothing);
}

// The plain readings of a run as columns. In a long run nearly every
// reading is followed by its delimiter, 8 bytes from one reading to the
// next: such a stretch is scaled in one loop over whole columns, which the
// compiler turns into vector operations (the very operations, row by row,
// of the loop over items).

// A 4-byte item of the stream as one number, its first byte lowest.
inline uint32_t QuadAt(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// A reading the plain paths take (neither word an escape), and the
// delimiter after a reading (an escape and a header of code 0x30).
inline bool PlainReadingQuad(uint32_t q) { return (q & 0xFFFFu) != 0x8000u && (q >> 16) != 0x8000u; }
inline bool DelimiterQuad(uint32_t q) { return (q & 0xFF00FFFFu) == 0x30008000u; }

// How many readings from p on, up to most of them, each followed by its
// delimiter, the last delimiter at or before last.
inline int32_t DelimitedReadings(const uint8_t* p, const uint8_t* last, int32_t most) {
  int32_t n = 0;
  for (; n < most && p + 4 <= last; p += 8, ++n)
    if (!PlainReadingQuad(QuadAt(p)) || !DelimiterQuad(QuadAt(p + 4))) break;
  return n;
}

// Whether the n readings of a run from p lie 8 bytes apart: every one but
// the last has its delimiter right after it. It stops at the first reading
// without one: while the readings before it are 8 bytes apart, the 4 bytes
// after it lie inside the run, but past it a run packed 4 bytes apart is
// shorter than 8 bytes a reading.
inline bool EveryReadingDelimited(const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i + 1 < n; ++i)
    if (!DelimiterQuad(QuadAt(p + 8 * static_cast<size_t>(i) + 4))) return false;
  return true;
}

// Voltage and current of n readings from p, 8 bytes apart (the last one's
// delimiter is not read).
inline void ScaleDelimited(const uint8_t* __restrict p, int32_t n, const PlainScaling& k, float* __restrict volts,
                           float* __restrict amps) {
  const double vs = k.vScale, is = k.iScale;
  const float vf = k.vFactor, cf = k.iFactor;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* r = p + 8 * static_cast<size_t>(i);
    const auto w = static_cast<int16_t>(r[0] | r[1] << 8);
    const auto w2 = static_cast<int16_t>(r[2] | r[3] << 8);
    volts[i] = static_cast<float>(w * vs) * vf;
    amps[i] = static_cast<float>(w2 * is) * cf;
  }
}

// Voltage and current of the n plain readings of a run from p, with or
// without delimiters between them.
inline void ScaleReadings(const uint8_t* p, int32_t n, const PlainScaling& k, float* volts, float* amps) {
  if (EveryReadingDelimited(p, n)) return ScaleDelimited(p, n, k, volts, amps);
  for (int32_t i = 0; i < n; p += 4) {
    if (p[0] == 0x00 && p[1] == 0x80) continue;  // a delimiter
    ScaleDelimited(p, 1, k, volts + i, amps + i);
    ++i;
  }
}

// The channel clock moved on by its interval at each of n readings, each
// reading's clock into clocks; returns the clock after the last. One sum
// in the file's order, as the readings come.
inline double AdvanceClock(double time, float interval, int32_t n, double* clocks) {
  for (int32_t i = 0; i < n; ++i) {
    time += interval;
    clocks[i] = time;
  }
  return time;
}

// SplitRows of the clocks the seconds column holds.
inline void SplitClocks(double* seconds, double* date, float* fraction, int32_t from, int32_t to, double start) {
  ClocksInColumn clocks{seconds};
  SplitRows(clocks, seconds, date, fraction, from, to, start);
}

// One channel's charge as its rows come: the previous row's elapsed
// seconds, current and charge, kept in double so they keep advancing.
struct ChargeChain {
  double elapsed;
  float current;
  double charge;
  // The chain moved on by a row of these elapsed seconds and current.
  template <bool Average>
  inline void Move(double rowElapsed, float now) {
    const float used = Average ? (current + now) / 2 : now;
    charge = (rowElapsed - elapsed) * used + charge;
    elapsed = rowElapsed;
    current = now;
  }
};

struct ChargeColumns {
  const double* elapsed;
  const float* current;
  float* charge;
  // Row i's charge from the chain, into the column, and the chain moved on.
  template <bool Average>
  inline void Next(ChargeChain& c, int32_t i) const {
    Step<Average>(c, i);
    charge[i] = static_cast<float>(c.charge);
  }
  // The chain moved on by row i only.
  template <bool Average>
  inline void Step(ChargeChain& c, int32_t i) const {
    c.Move<Average>(elapsed[i], current[i]);
  }
  // Rows begin[k] .. begin[k] + count - 1 of N chains, a row of each in
  // turn. The chains are copied into locals so they stay in registers.
  template <size_t N, bool Average>
  inline void SideBySide(ChargeChain* chains, const int32_t* begin, int32_t count) const {
    std::array<ChargeChain, N> c;
    for (size_t k = 0; k < N; ++k) c[k] = chains[k];
    for (int32_t j = 0; j < count; ++j)
      for (size_t k = 0; k < N; ++k) Next<Average>(c[k], begin[k] + j);
    for (size_t k = 0; k < N; ++k) chains[k] = c[k];
  }
};

// A channel's charge worked out row by row as SplitRows hands over each
// row's elapsed seconds (the very value it stores): the same chain and
// operations as ChargeColumns::Next, without reading the seconds back.
template <bool Average>
struct ChargeAlong {
  const float* current;
  float* charge;
  ChargeChain chain;
#if defined(__SSE2__)
  void Pair(int32_t i, __m128d elapsed) {
    One(i, _mm_cvtsd_f64(elapsed));
    One(i + 1, _mm_cvtsd_f64(_mm_unpackhi_pd(elapsed, elapsed)));
  }
#endif
  void One(int32_t i, double elapsed) {
    chain.Move<Average>(elapsed, current[i]);
    charge[i] = static_cast<float>(chain.charge);
  }
};

}  // namespace datareader_detail
