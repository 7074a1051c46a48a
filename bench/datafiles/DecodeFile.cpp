// The whole decoding of a .dat file as one command, to be timed as a whole
// process beside `cat file > /dev/null` (run.sh does both, pair by pair):
//   bench_decode_file make <file> [megabytes]   writes the benchmark's run
//   bench_decode_file <file> [chunk] [threads] [window] [region KiB]
//                                               decodes every result as the
//                                               graph loader and the exports do,
//                                               on at most the threads given (1
//                                               unless given: the one-thread
//                                               road; 0: the machine's cores, as
//                                               the graph loader offers), as many
//                                               of them as the reader finds pay
//                                               for the file on this machine now;
//                                               threads given as "N!" takes all N
//                                               whatever the file and the machine.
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
// and prints the threads offered and taken, the road, the number of
// results and the file's last result (its seconds and charge, the same on
// every road).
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
  const std::string given = argc > 3 ? argv[3] : "1";
  const int threads = std::atoi(given.c_str());
  const bool exactly = !given.empty() && given.back() == '!';
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  if (argc > 4) r.WindowResults = std::atoi(argv[4]);
  if (chunk < 1 || threads < 0 || r.WindowResults < 0) {
    std::fprintf(stderr, "chunk must be 1 or more, threads 0 (the machine's cores) or more, the window 0 (none) or more\n");
    return 2;
  }
  r.DecodeThreads = threads;
  if (exactly) r.ThreadChoice = datafiles::EveryThreadOffered;
  const int offered = threads > 0 ? threads : DataReaderClass::MachineThreads();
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
  std::printf("threads: %d of %d offered%s, ", r.ThreadsTaken(), offered, exactly ? " (all taken)" : "");
  if (r.WindowResults == 0 && r.ThreadsTaken() == 1)
    std::printf("whole file in one call, pieces of %d results", r.PieceResults);
  else if (r.WindowResults == 0)
    std::printf("whole file in one call, regions of up to %zu KiB", r.RegionBytes >> 10);
  else
    std::printf("chunks of %d, window: %d results", chunk, r.WindowResults);
  std::printf(", results: %lld, last result at %.17g s, charge %.17g\n", static_cast<long long>(n), lastSeconds,
              lastCharge);
  return 0;
}
