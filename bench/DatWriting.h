#pragma once
// Pieces the data-file benchmarks use to write large .dat files of their
// own: the raw file header and the reading words with their headers.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/binio.h"
#include "shared/DataSummary.h"

namespace datbench {

// A scratch folder of this benchmark process ("galvora-<name>-<pid>" in
// the temporary folder), made on first use.
inline std::string ScratchFolder(const std::string& name) {
  const std::string d =
      (std::filesystem::temp_directory_path() / ("galvora-" + name + "-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(d);
  return d;
}

// The raw header of an engine-written .dat (file id, version, start time,
// experiment name); returns its size.
inline int64_t WriteRawHeader(binio::BinFile& f) {
  binio::BinWriter head;
  head.WriteText("Galvora_Data", 32);
  head.WriteText("12", 16);
  head.WriteI32(1700000000);
  head.WriteText("Exp0", 32);
  head.WriteText("", 32);
  f.Write(head.Bytes().data(), head.Size());
  return static_cast<int64_t>(head.Size());
}

// Little-endian 16-bit words of the reading stream: values, and headers
// (0x8000 then code and value byte).
struct WordBlock {
  std::vector<uint8_t> bytes;
  void Word(int v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Header(int code, int value) {
    Word(0x8000);
    Word((code << 8) | (value & 0xFF));
  }
};

// The end of a run's reading stream (two step ends, then the run's end) and
// the data summary `s` behind it; closes the file.
inline void FinishDatFile(binio::BinFile& f, WordBlock& words, SummaryArrayType& s) {
  words.bytes.clear();
  for (int i = 0; i < 2; ++i) words.Header(0x20, 5);
  words.Header(0x20, 6);
  f.Write(words.bytes.data(), words.bytes.size());
  s.Tag = kSummaryTag;
  WriteDataFileSummary(f, s);
  f.Close();
}

}  // namespace datbench
