// The whole decoding of a .dat file as one command, to be timed as a whole
// process beside `cat file > /dev/null` (run.sh does both, pair by pair):
//   bench_decode_file make <file> [megabytes]   writes the benchmark's run
//   bench_decode_file <file> [chunk] [threads] [window] [region KiB]
//                                               decodes every result as the
//                                               graph loader and the exports do,
//                                               on the threads given (1 unless
//                                               given: the one-thread road).
//                                               Without a window, the whole file
//                                               in one call (DecodeFileColumns:
//                                               one region per thread, each at
//                                               most the region KiB given, the
//                                               reader's own unless given; one
//                                               thread takes pieces of the chunk
//                                               given, 2^17 results unless
//                                               given); with a window (results),
//                                               chunk after chunk of the given
//                                               size, the threads a window at a
//                                               time.
// and prints the thread count, the road, the number of results and the
// file's last result (its seconds and charge, the same on every road).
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
    std::fprintf(stderr, "usage: %s make <file> [megabytes] | %s <file> [chunk] [threads] [window] [region KiB]\n", argv[0], argv[0]);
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
  r.PieceResults = chunk;
  if (argc > 5) r.RegionBytes = static_cast<size_t>(std::atoll(argv[5])) << 10;
  r.Options.Cache = false;
  r.Options.CorruptWarning = false;
  r.Filename = first;
  if (!r.OpenFile()) return 1;
  int64_t n = 0;
  // The file's last result, the same on every road whatever pieces it is
  // handed in: printed so two roads' runs can be seen to agree.
  double lastCharge = 0, lastSeconds = 0;
  auto add = [&](const ResultColumns& cols) {
    if (cols.Rows() == 0) return true;
    lastCharge = cols.Charge().back();
    lastSeconds = cols.Seconds().back();
    return true;
  };
  if (r.WindowResults == 0) {
    n = r.DecodeFileColumns(add);
  } else {
    ResultColumns cols;
    for (;;) {
      const int32_t got = r.DecodeNextColumns(cols, chunk);
      n += got;
      add(cols);
      if (got < chunk) break;
    }
  }
  r.CloseFile();
  if (r.WindowResults == 0 && threads == 1)
    std::printf("threads: 1, whole file in one call, pieces of %d results, results: %lld, last result at %.17g s, charge %.17g\n",
                r.PieceResults, static_cast<long long>(n), lastSeconds, lastCharge);
  else if (r.WindowResults == 0)
    std::printf("threads: %d, whole file in one call, regions of up to %zu KiB, results: %lld, last result at %.17g s, charge %.17g\n",
                threads, r.RegionBytes >> 10, static_cast<long long>(n), lastSeconds, lastCharge);
  else
    std::printf("threads: %d, chunks of %d, window: %d results, results: %lld, last result at %.17g s, charge %.17g\n", threads,
                chunk, r.WindowResults, static_cast<long long>(n), lastSeconds, lastCharge);
  return 0;
}
