// The whole decoding of a .dat file as one command, to be timed as a whole
// process beside `cat file > /dev/null` (run.sh does both, pair by pair):
//   bench_decode_file make <file> [megabytes]   writes the benchmark's run
//   bench_decode_file <file> [chunk] [threads] [window]
//                                               decodes every result as the
//                                               graph loader and the exports do,
//                                               on the threads given (1 unless
//                                               given: the one-thread road), the
//                                               threads a window of results at a
//                                               time (the reader's own unless given)
// and prints the thread count, the window, the number of results and a sum
// of their values.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BigDat.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/ResultColumns.h"
#include "session/SessionBoosters.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s make <file> [megabytes] | %s <file> [chunk] [threads]\n", argv[0], argv[0]);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "make") {
    if (argc < 3) return 2;
    const int64_t mb = argc > 3 ? std::atoll(argv[3]) : 200;
    const datbench::Generated g = datbench::Generate(argv[2], mb * 1024 * 1024);
    std::printf("%s: %lld bytes, %lld results\n", g.path.c_str(), static_cast<long long>(g.bytes),
                static_cast<long long>(g.results));
    return 0;
  }
  LoadBoosterList();
  const int32_t chunk = argc > 2 ? std::atoi(argv[2]) : 1 << 17;  // as the graph loader decodes
  const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  if (argc > 4) r.WindowResults = std::atoi(argv[4]);
  if (chunk < 1 || threads < 1 || r.WindowResults < 0) {
    std::fprintf(stderr, "chunk and threads must be 1 or more, the window 0 (none) or more\n");
    return 2;
  }
  r.DecodeThreads = threads;
  r.Options.Cache = false;
  r.Options.CorruptWarning = false;
  r.Filename = first;
  if (!r.OpenFile()) return 1;
  ResultColumns cols;
  int64_t n = 0;
  double sum = 0;
  for (;;) {
    const int32_t got = r.DecodeNextColumns(cols, chunk);
    n += got;
    if (cols.Rows() > 0) sum += cols.Charge().back() + cols.Seconds().back() + cols.DateTime().back();
    if (got < chunk) break;
  }
  r.CloseFile();
  std::printf("threads: %d, window: %d results, results: %lld, sum %.6g\n", threads, r.WindowResults,
              static_cast<long long>(n), sum);
  return 0;
}
