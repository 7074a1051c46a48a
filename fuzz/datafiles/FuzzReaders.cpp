// libFuzzer target over the data-file readers: the DC reader (.dat and
// .res), the summary reader, the stream scan of repair and snapshot, and
// the impedance reader. The first byte picks the kind; the file id of that
// kind is put in front of the rest so the readers get past their id test.
//
// Built with clang when GALVORA_FUZZ is on; run it for a while outside CI:
//   cmake -S . -B build/fuzz -G Ninja -DGALVORA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   cmake --build build/fuzz --target fuzz_datafiles
//   mkdir corpus && cp fuzz/datafiles/seeds/* corpus/
//   build/fuzz/app/datafiles/fuzz_datafiles corpus -max_total_time=600 -max_len=8192
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "datafiles/DataReaderClass.h"
#include "datafiles/FraReaderClass.h"
#include "datafiles/StreamScan.h"
#include "platform/Ui.h"
#include "shared/DataSummary.h"

namespace {

class SilentUi : public platform::Ui {
 public:
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons, platform::MsgIcon,
                             const std::string&) override {
    return platform::MsgResult::No;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> OpenFileDialog(const platform::FileDialogOptions&) override { return {}; }
  std::string SaveFileDialog(const platform::FileDialogOptions&) override { return {}; }
  std::string FolderDialog(const std::string&, const std::string&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void SetProgress(int) override {}
  void SetBusyCursor(bool) override {}
  void Beep() override {}
  void DoEvents() override {}
};

std::string TempPath() {
  static std::string p = "/tmp/galvora-fuzz-" + std::to_string(::getpid()) + ".bin";
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentUi ui;
  platform::SetUi(&ui);
  if (size < 1) return 0;
  const int kind = data[0] % 3;
  static const char* const ids[] = {"Galvora_Data", "Galvora_DecodedData", "Galvora_Fra"};
  std::string bytes = ids[kind];
  bytes.resize(32, ' ');
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = TempPath();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  if (kind == 2) {
    FraReaderClass r;
    r.Filename = path;
    if (r.OpenFile()) {
      ResultClass o;
      r.Unit = -1;
      r.Channel = -1;
      for (r.Start = 1; r.Start < 2000 && r.GetResult(o); ++r.Start) {
      }
      r.Start = 1;
      r.GetResult(o);
    }
    return 0;
  }
  try {
    binio::BinFile f(path, binio::BinFile::Mode::Read);
    ReadDataFileSummary(f);
  } catch (const binio::FormatError&) {
  } catch (const binio::IoError&) {
  }
  if (kind == 0) {
    try {
      datafiles::ScanDataStream(path, {});
    } catch (const std::exception&) {
    }
  }
  DataReaderClass r;
  r.Filename = path;
  r.Options.Cache = (size & 1) != 0;
  if (r.OpenFile()) {
    r.GetResultCount(-1, -1);
    ResultClass o;
    int n = 1;
    for (; n < 20000 && r.GetResult(o, n, false); ++n) {
    }
    r.GetResult(o, n / 2 + 1, true);
    r.GetResult(o, 1, false);
    r.CloseFile();
  }
  // Whole-file decoding a batch at a time, from a fresh reader.
  DataReaderClass b;
  b.Filename = path;
  if (b.OpenFile()) {
    DecodedResultType batch[7];
    for (int k = 0; k < 3000 && b.DecodeNextResults(batch, 7) == 7; ++k) {
    }
    b.CloseFile();
  }
  return 0;
}
