#pragma once
// How many threads a decoding of a .dat file takes. A thread of its own
// pays only when it has enough of the file to decode: each costs a start,
// buffers of its own and a hand-over at every step, which a short file
// does not pay back. And it pays only on a core nothing else wants: a
// thread that waits for a busy core holds up every other at the next
// step, so on a busy machine one thread is the fastest.
#include <cstdint>
#include <functional>

namespace datafiles {

// What the machine offers a decoding now.
struct MachineLoad {
  int cores = 1;    // the cores this process may run on
  double busy = 0;  // how many of them other work keeps busy
};

// The machine as it stands: the cores this process may run on and, as the
// busy ones, the more of the threads other than the caller that are
// runnable now and the load over the last minute. The first sees work
// that has only just begun; the second, work that comes and goes. A
// machine that cannot be read counts as busy.
MachineLoad MeasureMachine();

// The stream bytes a thread has to have to pay for itself. Decoding a
// whole file in a new process, 2 threads measured slower than one on 8 MiB
// and faster on 16, and 8 threads slower than 4 on 64 MiB: a thread's
// start and its buffers' first touch are paid once a process.
constexpr int64_t kBytesPerDecodeThread = int64_t{16} << 20;

// The threads that pay for decoding bytes of a file's stream, at most
// most: no more than the machine's idle cores (the caller's among them)
// nor than the bytes give each bytesPerThread; 1 when fewer than 2 would.
int ThreadsThatPay(int most, int64_t bytes, const MachineLoad& machine,
                   int64_t bytesPerThread = kBytesPerDecodeThread);

// How a reader chooses its threads: the most it may take and the stream
// bytes it has left to decode in, the threads it takes out.
using DecodeThreadChoice = std::function<int(int most, int64_t bytes)>;

// The threads that pay on this machine now (MeasureMachine).
int ThreadsThatPayNow(int most, int64_t bytes);

// Every thread offered, whatever the file and the machine: for tests and
// benchmarks that hold the threaded decoding against one thread.
inline int EveryThreadOffered(int most, int64_t) { return most; }

}  // namespace datafiles
