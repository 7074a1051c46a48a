#pragma once
// A .dat file of one long run for the historic graph benchmarks: one
// unit's channels, each reading (voltage, current, delimiter) one second
// apart on its channel, interleaved in blocks of 16 per channel. The
// voltage climbs and falls back every 4000 readings, the current every
// 4000 / 7, so thinned data zig-zags as a real cycling test does.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DatWriting.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"

namespace datbench {

inline std::string WriteLongRun(const std::string& path, int channels, int64_t readings) {
  binio::BinFile f(path, binio::BinFile::Mode::Write);
  WriteRawHeader(f);
  SummaryArrayType s;
  for (auto& row : s.PowerBoosterCode) row.fill(1.0f);
  for (auto& row : s.Reserved) row.fill(1.0f);
  WordBlock words;
  std::vector<uint8_t>& block = words.bytes;
  auto word = [&](int v) { words.Word(v); };
  auto header = [&](int code, int value) { words.Header(code, value); };
  s.UnitPresent[0] = 1;
  const int64_t perChannel = readings / channels;
  for (int64_t done = 0, round = 0; done < perChannel; ++round) {
    block.clear();
    const int n = static_cast<int>(std::min<int64_t>(16, perChannel - done));
    for (int c = 0; c < channels; ++c) {
      if (c == 0) header(0xFF, 0);
      header(0xFE, c);
      if (round == 0) {
        header(0x15, 2);  // one reading a second
        header(0x10, 1);
        header(0x11, -2);
        s.StepList[0][c].Steps.push_back({1, 0, 1, 1700000000, 0, 2, 1});
      }
      for (int k = 0; k < n; ++k) {
        word(8000 + static_cast<int>((done + k) % 4000));
        word(-2000 + static_cast<int>((done * 7 + k) % 4000));
        header(0x30, 0);
      }
      s.ResultCount[0][c] += n;
    }
    done += n;
    f.Write(block.data(), block.size());
  }
  FinishDatFile(f, words, s);
  return path;
}

}  // namespace datbench
