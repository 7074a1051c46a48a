// Full CSV export of a generated DC data file of 10 million readings, timed.
// Usage: bench_exports <folder> [readings] [again]
// Writes into the folder given: the .dat, its CSV export, and the numbers
// of every result as the reader computes them (numbers.bin: per result a
// float64 time in seconds, float32 voltage, current and ampere-hours, and
// int16 unit, channel, step), for pandas_compare.py to write with to_csv
// and to check the export's read-back against.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/app/datafiles/DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/ResultColumns.h"
#include "platform/CurrentUi.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "session/SessionBoosters.h"
#include "viewers/CsvExport.h"

namespace {

// 12 units x 8 channels in blocks of 16 readings behind their channel
// prefixes, a step change now and then, until `readings` are written.
int64_t Generate(const std::string& path, int64_t readings) {
  dftest::DatBuilder b("12", 1700000000);
  SummaryArrayType s = dftest::Summary({});
  int64_t written = 0;
  for (int round = 0; written < readings; ++round)
    for (int u = 0; u < 12; ++u)
      for (int c = 0; c < 8; ++c) {
        b.Chan(u, c);
        if (round == 0) {
          b.H(0x15, 4).H(0x10, 2).H(0x11, -1);
          s.UnitPresent[u] = 1;
          s.FinishTime[u][c] = 1700000000;
          s.StepList[u][c].Steps.push_back({1, 0, 1, 1700000000, 0, 4, 1});
        }
        if (round % 300 == 299) b.H(0x23, 2 + round / 300 % 90);
        for (int k = 0; k < 16; ++k)
          b.Reading(9000 + (round * 37 + k * 101 + u * 7) % 14000, -4000 + (round * 13 + k * 59 + c * 11) % 8000,
                    true);
        s.ResultCount[u][c] += 16;
        written += 16;
      }
  b.End();
  const std::string bytes = b.Finish(s);
  binio::BinFile f(path, binio::BinFile::Mode::Write);
  f.Write(bytes.data(), bytes.size());
  return written;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/galvora-export-bench";
  const int64_t readings = argc > 2 ? std::stoll(argv[2]) : 10000000;
  std::filesystem::create_directories(dir);
  LoadBoosterList();
  // "again": the .dat of an earlier run in the folder is exported once more,
  // and only the export is timed.
  const bool again = argc > 3 && std::string(argv[3]) == "again";
  const std::string dat = dir + "/run.dat", csv = dir + "/run.csv";
  const int64_t n = again ? readings : Generate(dat, readings);
  std::printf("readings: %lld, .dat %.1f MB\n", static_cast<long long>(n),
              std::filesystem::file_size(dat) / 1048576.0);

  CsvExportHooks hooks(platform::ui());
  hooks.Reader = datafiles::ProgramDataFileOptions();
  CsvFormat fmt;
  fmt.Sep = ';';
  fmt.Decimal = ',';
  fmt.CsvTime = 1;
  hooks.Format = fmt;
  hooks.Finished = [](const std::string&) {};
  std::string error;
  hooks.Error = &error;
  const auto t0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  const int16_t result = ConvertDataFileToCSV(dat, csv, true, hooks);
  const double exportSeconds = Seconds(std::chrono::steady_clock::now() - t0);
  // Processor time too: on a busy machine it says more than the clock.
  const double exportCpuSeconds = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  if (result != 0) {
    std::fprintf(stderr, "export failed (%d): %s\n", result, error.c_str());
    return 1;
  }
  std::printf("export: %.2f s, CSV %.1f MB, %.2f M results/s\n", exportSeconds,
              std::filesystem::file_size(csv) / 1048576.0, n / exportSeconds / 1e6);
  std::printf("export_cpu_seconds=%.3f\n", exportCpuSeconds);
  if (again) {
    std::printf("export_seconds=%.3f\n", exportSeconds);
    return 0;
  }

  // The numbers as the reader computes them from the readings.
  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
  reader.Filename = dat;
  if (!reader.OpenFile()) return 1;
  binio::BinFile out(dir + "/numbers.bin", binio::BinFile::Mode::Write);
  ResultColumns cols;
  std::vector<uint8_t> buf;
  for (;;) {
    const int32_t got = reader.DecodeNextColumns(cols, 1 << 16);
    buf.clear();
    binio::BinWriter w;
    cols.ForEachRecord([&](const DecodedResultType& d, const ResultRun&) {
      w.WriteF64((d.DateTime - reader.ExperimentStartDate) * 86400.0 + d.FractionOfSecond);
      w.WriteF32(d.Voltage);
      w.WriteF32(d.Current);
      w.WriteF32(d.Charge / 3600.0f);
      w.WriteI16(d.Unit);
      w.WriteI16(d.Channel);
      w.WriteI16(d.Step);
    });
    out.Write(w.Bytes().data(), w.Size());
    if (got < (1 << 16)) break;
  }
  std::printf("export_seconds=%.3f\n", exportSeconds);
  return 0;
}
