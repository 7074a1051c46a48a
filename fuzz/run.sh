#!/bin/sh
# Runs one fuzz target of the fuzz build folder for a while:
#   fuzz/run.sh <target> [seconds] [more libFuzzer flags...]
# e.g. fuzz/run.sh fuzz_experiment 600
# The target keeps what it finds in <build>/corpus/<target> (made on first
# use) and starts from its seeds; crashes land in <build>/findings/<target>.
# Each target has its -max_len below: its seeds are a few hundred bytes to
# a few KB (the fixed-layout documents in their packed form), and longer
# inputs only make every run slower. The sanitizers are set to leave large
# allocations unfilled and to recycle freed memory sooner, which makes the
# document readers (hundreds of slot records each) twice as fast and still
# reports any use of freed memory that is not many megabytes old. Each
# allocation keeps the 5 innermost frames of the stack that made it (and
# of the one that freed it) instead of 30: the document targets then run
# some 15-30% faster, and a report of freed or leaked memory names the 5
# innermost callers of the allocation and the free (the faulting access's
# own stack stays whole). To see more of them, run the finding again with
# ASAN_OPTIONS=malloc_context_size=30.
# GALVORA_FUZZ_BUILD names another build folder (default build/fuzz).
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 <target> [seconds] [libFuzzer flags...]" >&2
  exit 2
fi
target=$1
seconds=${2:-600}
[ $# -ge 2 ] && shift 2 || shift 1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${GALVORA_FUZZ_BUILD:-$source_dir/build/fuzz}
fuzz=$build/fuzz
built_seeds=$fuzz/seeds

# The data files keep 8192, twice their longest seed: a reader that jumps
# (to the summary at the end, back to the header) reads a 4096-byte block,
# and only a file longer than that has items across a block's edge, a
# summary outside the first block and step lists that run past it.
case $target in
  fuzz_datafiles)         seeds=$source_dir/fuzz/datafiles/seeds;  max_len=8192 ;;
  fuzz_hardware)          seeds=$built_seeds/hardware;             max_len=2048 ;;
  fuzz_hardware_records)  seeds=$built_seeds/records;              max_len=2048 ;;
  fuzz_schedule)          seeds=$built_seeds/schedule;             max_len=2048 ;;
  fuzz_experiment)        seeds=$built_seeds/experiment;           max_len=2048 ;;
  fuzz_project)           seeds=$built_seeds/project;              max_len=2048 ;;
  fuzz_graph)             seeds=$built_seeds/graph;                max_len=2048 ;;
  fuzz_chamber_settings)  seeds=$source_dir/fuzz/chamber/seeds;    max_len=4096 ;;
  fuzz_srecord)           seeds=$source_dir/fuzz/firmware/seeds;   max_len=2048 ;;
  fuzz_modbus)            seeds=$source_dir/fuzz/modbus/seeds;     max_len=1024 ;;
  fuzz_fra_packets)       seeds=$source_dir/fuzz/fra/seeds;        max_len=4096 ;;
  fuzz_decoder_cut|fuzz_decoder_cut_words)
                          seeds=$source_dir/fuzz/decoder/seeds;    max_len=1024 ;;
  *) echo "$0: no fuzz target named $target" >&2; exit 2 ;;
esac
if [ ! -x "$fuzz/$target" ]; then
  echo "$0: $fuzz/$target is not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
  exit 1
fi
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16:malloc_context_size=5}
exec "$fuzz/$target" "$corpus" "$seeds" -max_len="$max_len" -max_total_time="$seconds" \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@"
