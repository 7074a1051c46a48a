// libFuzzer target over the data-file readers: the DC reader (.dat and
// .res), the summary reader, the stream scan of repair and snapshot, and
// the impedance reader. The first byte picks the kind; the file id of that
// kind is put in front of the rest so the readers get past their id test.
// The readers read the input where it lies in memory: no file is made.
//
// Build and run: see fuzz/CMakeLists.txt; the seeds are in fuzz/datafiles/seeds.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/FraReaderClass.h"
#include "platform/CurrentUi.h"
#include "datafiles/StreamScan.h"
#include "shared/DataSummary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The services are installed once: these readers change nothing of the
  // program's (no setting, no file, no project), so every input starts
  // from the same state with no set-up of its own. Kept to the end of the
  // process, as the private folder is.
  static const fuzzsupport::InputScope* const scope = new fuzzsupport::InputScope;
  (void)scope;
  const int kind = data[0] % 3;
  static const char* const ids[] = {"Galvora_Data", "Galvora_DecodedData", "Galvora_Fra"};
  // One allocation of the whole document's size: the id, then the input.
  std::string bytes;
  bytes.reserve(32 + size - 1);
  bytes = ids[kind];
  bytes.resize(32, ' ');
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const names[] = {"input.dat", "input.res", "input.fra"};
  const binio::ByteSource source =
      fuzzsupport::InputSource(names[kind], reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (kind == 2) {
    FraReaderClass r(platform::ui());
    if (r.OpenSource(source)) {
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
  if (kind == 0) {
    try {
      datafiles::ScanDataStream(source, {});
    } catch (const std::exception&) {
    }
  }
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options.Cache = (size & 1) != 0;
  if (r.OpenSource(source)) {
    r.GetResultCount(-1, -1);  // reads the summary
    ResultClass o;
    int n = 1;
    for (; n < 20000 && r.GetResult(o, n, false); ++n) {
    }
    r.GetResult(o, n / 2 + 1, true);
    r.GetResult(o, 1, false);
    r.CloseFile();
  } else {
    // The summary of a file the reader refuses is read all the same.
    try {
      ReadDataFileSummary(source);
    } catch (const binio::FormatError&) {
    } catch (const binio::IoError&) {
    }
  }
  // Whole-file decoding a batch at a time, from a fresh reader.
  DataReaderClass b{datafiles::ProgramDataFileOptions()};
  if (b.OpenSource(source)) {
    DecodedResultType batch[7];
    for (int k = 0; k < 3000 && b.DecodeNextResults(batch, 7) == 7; ++k) {
    }
    b.CloseFile();
  }
  return 0;
}
