#pragma once
// The large .dat file the data-file benchmarks decode: a run of 12 units x
// 8 channels written as a long run writes it, in blocks of 16 readings
// (voltage, current, delimiter) behind their channel prefixes, with step
// and rate headers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DatWriting.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"

namespace datbench {

struct Generated {
  std::string path;
  int64_t bytes = 0;
  int64_t results = 0;
};

// A run of 12 units x 8 channels: blocks of readings (voltage, current,
// delimiter) behind their channel prefixes, with step and rate headers.
inline Generated Generate(const std::string& path, int64_t targetBytes) {
  Generated g;
  g.path = path;
  binio::BinFile f(path, binio::BinFile::Mode::Write);
  const int64_t headerBytes = datbench::WriteRawHeader(f);
  SummaryArrayType s;
  for (auto& row : s.PowerBoosterCode) row.fill(1.0f);
  for (auto& row : s.Reserved) row.fill(1.0f);
  datbench::WordBlock words;
  std::vector<uint8_t>& block = words.bytes;
  auto word = [&](int v) { words.Word(v); };
  auto header = [&](int code, int value) { words.Header(code, value); };
  int64_t written = headerBytes;
  int round = 0;
  while (written < targetBytes) {
    block.clear();
    for (int u = 0; u < 12; ++u)
      for (int c = 0; c < 8; ++c) {
        if (c == 0) header(0xFF, u);
        header(0xFE, c);
        if (round == 0) {
          header(0x15, 6);
          header(0x10, 1);
          header(0x11, -2);
          s.UnitPresent[u] = 1;
          s.StepList[u][c].Steps.push_back({1, 0, 1, 1700000000, 0, 6, 1});
        }
        if (round % 500 == 499) header(0x23, 2 + round / 500 % 100);
        for (int k = 0; k < 16; ++k) {
          word(8000 + (round + k) % 4000);
          word(-2000 + (round * 7 + k) % 4000);
          header(0x30, 0);
        }
        s.ResultCount[u][c] += 16;
        g.results += 16;
      }
    f.Write(block.data(), block.size());
    written += static_cast<int64_t>(block.size());
    ++round;
  }
  FinishDatFile(f, words, s);
  g.bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  return g;
}

}  // namespace datbench
