#!/bin/sh
# Runs the seven document and data-file reader targets at once, each for
# the same time from an empty corpus of its own (its seeds only), and
# prints each one's inputs and its average inputs a second beside the
# 5,000 a second every reader target is to keep up:
#   fuzz/run-readers.sh [seconds] [output folder]
# e.g. fuzz/run-readers.sh 600 /tmp/readers
# The corpora, findings and logs go into the output folder (default: a new
# temporary folder); GALVORA_FUZZ_BUILD names the fuzz build folder as for
# run.sh. Seven targets at once want a machine of eight cores or more with
# nothing else running: the figures are those of the machine as it is.
set -eu
seconds=${1:-600}
out=${2:-$(mktemp -d)}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${GALVORA_FUZZ_BUILD:-$source_dir/build/fuzz}
targets="experiment hardware hardware_records schedule project datafiles graph"
mkdir -p "$out"
rm -rf "$out/fuzz" "$out/corpus" "$out/findings"
ln -s "$build/fuzz" "$out/fuzz"
for t in $targets; do
  GALVORA_FUZZ_BUILD=$out "$source_dir/fuzz/run.sh" "fuzz_$t" "$seconds" > "$out/$t.log" 2>&1 &
done
wait
printf '%-22s %12s %10s %8s\n' target inputs inputs/s anchor
for t in $targets; do
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
  printf '%-22s %12s %10s %8s\n' "fuzz_$t" "${n:-?}" "$(( ${n:-0} / seconds ))" 5000
done
echo "logs in $out"
