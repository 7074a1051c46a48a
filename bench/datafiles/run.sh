#!/bin/sh
# Usage: bench/datafiles/run.sh <bench build folder> [pairs] [megabytes]
# Decodes a generated .dat of 12 units x 8 channels (200 MB by default)
# as a whole process, pair by pair beside `cat file > /dev/null` of the
# same file (warm cache), and prints each pair's times and the decoding's
# speed as a share of cat's; the median of the shares last.
set -e
build=${1:?bench build folder}
pairs=${2:-7}
tool="$build/bench/datafiles/bench_decode_file"
dir=$(mktemp -d /tmp/galvora-decode-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$tool" make "$dir/run.dat" "${3:-200}"
cat "$dir/run.dat" > /dev/null
"$tool" "$dir/run.dat" > /dev/null
ms() { echo $(( $(date +%s%N) / 1000000 )); }
i=0
: > "$dir/shares"
while [ "$i" -lt "$pairs" ]; do
  t0=$(ms); cat "$dir/run.dat" > /dev/null; t1=$(ms)
  "$tool" "$dir/run.dat" > /dev/null; t2=$(ms)
  cat_ms=$((t1 - t0)); dec_ms=$((t2 - t1))
  share=$(awk -v c="$cat_ms" -v d="$dec_ms" 'BEGIN { printf "%.1f", (d > 0 ? 100 * c / d : 0) }')
  echo "pair $((i + 1)): cat $cat_ms ms, decode $dec_ms ms: decode at $share% of cat"
  echo "$share" >> "$dir/shares"
  i=$((i + 1))
done
sort -n "$dir/shares" | awk '{ a[NR] = $1 } END { printf "median: decode at %s%% of cat\n", a[int((NR + 1) / 2)] }'
