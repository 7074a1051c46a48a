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

// Whole seconds, fraction, elapsed seconds and date of rows [from, to):
// nothing here depends on another row, so two rows are worked out at a
// time, with the very operations SplitClock does one by one. seconds holds
// each row's channel clock and is given its elapsed seconds.
inline void SplitClocks(double* seconds, double* date, float* fraction, int32_t from, int32_t to, double start) {
  int32_t i = from;
#if defined(__SSE2__)
  const __m128d lowest = _mm_set1_pd(-1e12), highest = _mm_set1_pd(1e12), magic = _mm_set1_pd(0x1.8p52);
  const __m128d one = _mm_set1_pd(1.0), tenThousand = _mm_set1_pd(10000.0), half = _mm_set1_pd(0.5);
  const __m128d day = _mm_set1_pd(86400.0), startDate = _mm_set1_pd(start);
  const __m128i lastK = _mm_set1_epi32(9999);
  const __m128d tenth = _mm_set1_pd(1e-4);
  __m128d lastWhole = _mm_set1_pd(NAN), lastDate = _mm_setzero_pd();
  for (; i + 2 <= to; i += 2) {
    const __m128d clock = _mm_loadu_pd(seconds + i);
    // Out of range (or not a number): 0.
    const __m128d ct = _mm_and_pd(clock, _mm_and_pd(_mm_cmpgt_pd(clock, lowest), _mm_cmplt_pd(clock, highest)));
    const __m128d nearest = _mm_sub_pd(_mm_add_pd(ct, magic), magic);
    const __m128d w = _mm_sub_pd(nearest, _mm_and_pd(_mm_cmpgt_pd(nearest, ct), one));
    const __m128d f32 = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(ct, w)));
    const __m128i k = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(f32, tenThousand), half));
    const __m128i carry = _mm_cmpgt_epi32(k, lastK);
    const __m128d whole = _mm_add_pd(w, _mm_and_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(carry, carry)), one));
    const __m128 f = _mm_andnot_ps(_mm_castsi128_ps(carry), _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(k), tenth)));
    _mm_storeu_pd(seconds + i, _mm_add_pd(whole, _mm_cvtps_pd(f)));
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
    SplitClock(seconds[i], whole, f);
    seconds[i] = whole + f;
    fraction[i] = f;
    date[i] = start + whole / 86400.0;
  }
}

// One channel's charge as its rows come: the previous row's elapsed
// seconds, current and charge, kept in double so they keep advancing.
struct ChargeChain {
  double elapsed;
  float current;
  double charge;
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
    const float now = current[i];
    const float used = Average ? (c.current + now) / 2 : now;
    c.charge = (elapsed[i] - c.elapsed) * used + c.charge;
    c.elapsed = elapsed[i];
    c.current = now;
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


}  // namespace datareader_detail
