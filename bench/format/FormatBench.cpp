// Values per second of the program's number text forms (CSV export and
// command building), beside std::to_chars for the same values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <vector>

#include "session/CurrentSettings.h"
#include "shared/Conversions.h"
#include "shared/Format.h"

namespace {

// Readings as a cell test records them: volts, amps (down to microamps)
// and seconds, spread over many decades.
const std::vector<float>& Values() {
  // Built once, on the first call, which Run makes before its timed loop. The fixed seed gives
  // every benchmark of a process, and each repeat with the same build, the same values.
  static const std::vector<float> v = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::uniform_int_distribution<int> exp10(-9, 6);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<float> out(4096);
    // A mantissa from 1 up to 10 times a power from -9 to 6 gives magnitudes from 1e-9 to about
    // 1e7, with either sign.
    for (auto& x : out) x = static_cast<float>((sign(rng) ? -1 : 1) * mant(rng) * std::pow(10.0, exp10(rng)));
    return out;
  }();
  return v;
}

// The callable is a template parameter, so the compiler can inline it and no indirect call adds to
// short conversions.
template <class F>
void Run(benchmark::State& state, F format) {
  const auto& v = Values();
  size_t i = 0;
  for (auto _ : state) {
    auto s = format(v[i]);
    benchmark::DoNotOptimize(s);
    // The mask wraps the index only because the size, 4096, is a power of two: after 4095 comes
    // 4096 & 4095 = 0.
    i = (i + 1) & (v.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SingleText(benchmark::State& state) {
  Run(state, [](float x) { return SingleText(x); });
}
void BM_DoubleText(benchmark::State& state) {
  // The factor, applied in double, gives the value digits beyond those of a float, so the
  // conversion has a full double to write.
  Run(state, [](float x) { return DoubleText(static_cast<double>(x) * 1.0000001); });
}
void BM_EngineeringForm(benchmark::State& state) {
  Run(state, [](float x) { return GenerateEngineeringNumberString(x, '.'); });
}
void BM_Pattern_0_000_6hash(benchmark::State& state) {
  // Being static, the pattern is parsed outside the timed loop, and the lambda can use it without
  // capturing it.
  static const NumberPattern p("0.000######");
  Run(state, [](float x) { return p.Format(x); });
}
void BM_ToChars_Float_Shortest(benchmark::State& state) {
  Run(state, [](float x) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    // to_chars writes no terminating null, so r.ptr marks the end of the text. Building a string
    // here makes the returned result comparable with those of the program's own functions.
    return std::string(buf, r.ptr);
  });
}
void BM_ToChars_Float_General7(benchmark::State& state) {
  Run(state, [](float x) {
    char buf[32];
    // Seven significant digits, where the benchmark above writes as few as read back to the same
    // float.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 7);
    return std::string(buf, r.ptr);
  });
}
void BM_ToChars_Double_General15(benchmark::State& state) {
  Run(state, [](float x) {
    char buf[40];
    // The same factor as in BM_DoubleText, so both convert the same doubles.
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x) * 1.0000001, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
  });
}

}  // namespace

BENCHMARK(BM_SingleText);
BENCHMARK(BM_DoubleText);
BENCHMARK(BM_EngineeringForm);
BENCHMARK(BM_Pattern_0_000_6hash);
BENCHMARK(BM_ToChars_Float_Shortest);
BENCHMARK(BM_ToChars_Float_General7);
BENCHMARK(BM_ToChars_Double_General15);
