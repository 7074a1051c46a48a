// Decoding a DC data file into a .res file.
#include "datafiles/DecodeData.h"

#include "datafiles/DataReaderClass.h"
#include "datafiles/DecodedResult.h"
#include "datafiles/ResultColumns.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/DbgTrace.h"
#include "shared/Diagnostics.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "platform/ProgramEnd.h"

std::string DecodedFileName(const std::string& src) { return DataFileBase(src, TrimString(GetFileID(src))) + ".res"; }

int16_t DecodeDataFile(const std::string& sSourceFilename, const datafiles::DataFileOptions& options,
                       const DecodeDataHooks& hooks) {
  platform::BusyCursor busy;
  // The meter is emptied before the cursor comes back.
  struct Restore {
    const datafiles::DataFileOptions& options;
    ~Restore() {
      const platform::InDestructor inDestructor;
      float zero = 0;
      SetProgressMeter(options.ui(), zero);
    }
  } restore{options};
  try {
    DataReaderClass reader(options);
    reader.Filename = TrimString(sSourceFilename);
    if (!reader.OpenFile()) return 2;
    const int32_t count = reader.GetResultCount(-1, -1);
    if (count < 0) return 2;

    binio::AtomicSave save(DecodedFileName(sSourceFilename), binio::AtomicSave::AtLink::Replace);
    binio::BinFile& f = save.File();
    f.WriteText(kIdDecodedData, 32);
    f.WriteText(kVerDecodedData, 16);
    f.WriteDate(reader.ExperimentStartDate);
    f.WriteText(reader.ExperimentName(), 32);
    const uint8_t zeros[32] = {};
    f.WriteBytes(zeros, sizeof zeros);

    // Results are decoded a chunk at a time as columns and written as one
    // block of records per chunk.
    constexpr int32_t kChunk = 1 << 16;
    ResultColumns columns;
    std::vector<uint8_t> block;
    int32_t k = 0;
    bool cancelled = false;
    for (;;) {
      const int32_t got = reader.DecodeNextColumns(columns, kChunk);
      block.resize(static_cast<size_t>(columns.Rows()) * DecodedResultType::kSize);
      size_t used = 0;
      columns.ForEachRecord([&](const DecodedResultType& d, const ResultRun&) {
        if (cancelled) return;
        ++k;
        if (k % 100 == 0 && count > 0) {
          float percent = static_cast<float>(static_cast<double>(k) / count * 100);
          SetProgressMeter(options.ui(), percent);
        }
        d.Encode(block.data() + used);
        used += DecodedResultType::kSize;
        if (hooks.Cancelled && hooks.Cancelled()) cancelled = true;
      });
      if (cancelled) {
        reader.CloseFile();
        return 1;
      }
      f.Write(block.data(), used);
      if (got < kChunk) break;
    }
    // The number of records written, not the source summary's total: the
    // two differ when the source lost readings to damage, and a .res whose
    // count disagrees with its records cannot be opened.
    f.WriteI32(k);
    const int64_t P = f.Pos() + 1;  // the summary proper starts after the lead byte
    const std::vector<uint8_t>& summary = reader.SummaryArray();
    f.Write(summary.data(), summary.size());
    f.WriteI32(static_cast<int32_t>(P));
    f.WriteBytes(kSummaryTag, 4);
    reader.CloseFile();
    save.Commit();

    options.ui().SetStatusText("");
    if (hooks.AddToProject) hooks.AddToProject(save.Target());
    options.ui().DoEvents();
    return 0;
  } catch (const std::exception& e) {
    DbgBox(std::string("DecodeDataFile : ") + e.what());
    return 2;
  }
}
