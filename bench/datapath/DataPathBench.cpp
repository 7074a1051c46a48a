// Throughput of the engine's data path: the unit reading-stream decoder
// (words per second, block decoding beside word by word) and the .dat
// writer (bytes per second, one flush per block as in a run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "control/datafiles/CDataFileDat.h"
#include "control/datafiles/CReadingDecoder.h"
#include "support/ReadingSinks.h"

using namespace gctl;
using namespace gctl::datapath;

namespace {

class NullSink : public testsupport::QuietReadingSink {
 public:
  bool PublishReading(const std::array<double, kReadingsPerSet7350>& set) override {
    sum += set[0];
    return true;
  }
  bool Disabled() const override { return false; }
  void Disable() override {}
  int32_t CTimeNow() override { return 0; }
  int32_t ProcessClock() override { return 0; }
  double sum = 0;
};

// A reply of about `bytes` bytes as a unit sends it: readings of
// `wordsPerReading` words, a time-stamped reading every 10th, exponent
// headers every 50th and a step change every 1000th reading.
std::string SyntheticReply(size_t bytes, uint32_t wordsPerReading, size_t& words) {
  std::string r = "00:";
  words = 0;
  auto put = [&](uint16_t w) {
    r += static_cast<char>(w >> 8);
    r += static_cast<char>(w & 0xFF);
    ++words;
  };
  for (int n = 0; r.size() < bytes; ++n) {
    if (n % 1000 == 999) put(0x8000), put(static_cast<uint16_t>(0x2300 | ((n / 1000 + 1) & 0xFF)));
    if (n % 50 == 0) put(0x8000), put(0x1002), put(0x8000), put(0x1103);
    if (n % 10 == 0) put(0x8000), put(0x2007), put(0x4120), put(static_cast<uint16_t>(n));
    for (uint32_t k = 0; k < wordsPerReading; ++k) put(static_cast<uint16_t>(0x1000 + n * 7 + k));
  }
  return r;
}

// Second argument 1: runs of data words decoded a block at a time (as the
// engine decodes); 0: word by word, the anchor printed beside it.
void BM_DecodeReply(benchmark::State& state) {
  const auto wordsPerReading = static_cast<uint32_t>(state.range(0));
  const bool blocks = state.range(1) != 0;
  const uint8_t N = CReadingDecoder::kNoLink;
  std::array<uint8_t, 4> links{N, N, N, N};
  for (uint32_t i = 0; i + 2 < wordsPerReading && i < 4; ++i) links[i] = static_cast<uint8_t>(i);
  size_t words = 0;
  // 15000 bytes: the read size of a reading request over Ethernet.
  std::string reply = SyntheticReply(15000, wordsPerReading, words);
  NullSink sink;
  CReadingDecoder decoder(sink);
  decoder.SetBlockDecoding(blocks);
  decoder.Start(links, 0);
  std::vector<uint8_t> out(65536);
  for (auto _ : state) {
    size_t pos = 3, written = 0;
    int32_t r = decoder.ProcessData(reply, pos, out.data(), out.size(), written);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(written);
  }
  benchmark::DoNotOptimize(sink.sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (reply.size() - 3)));
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(state.iterations() * words),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeReply)->ArgNames({"words", "blocks"})->ArgsProduct({{2, 4, 7}, {1, 0}});

void BM_DatWriter(benchmark::State& state) {
  const auto blockSize = static_cast<size_t>(state.range(0));
  std::string folder = std::filesystem::temp_directory_path() / ("galvora-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<uint8_t> block(blockSize, 0x40);
  auto file = std::make_unique<CDataFileDat>(folder + "/bench", "Galvora", "Exp0");
  if (file->Open() != kOk) {
    state.SkipWithError("cannot open the bench file");
    return;
  }
  size_t inFile = 0;
  uint32_t channel = 0;
  for (auto _ : state) {
    // Alternate channels so every block also gets its prefix.
    if (file->WriteData(0, channel, block.data(), block.size(), 0) != kOk) {
      state.SkipWithError("write failed");
      break;
    }
    channel = (channel + 1) & 7;
    inFile += blockSize;
    if (inFile >= (64u << 20)) {  // keep the file small: start a new one
      state.PauseTiming();
      file = std::make_unique<CDataFileDat>(folder + "/bench", "Galvora", "Exp0");
      file->Open();
      inFile = 0;
      state.ResumeTiming();
    }
  }
  file.reset();
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockSize));
}
BENCHMARK(BM_DatWriter)->Arg(4096)->Arg(65536);

}  // namespace
