#!/bin/bash
# Usage: bench/datafiles/run.sh <bench build folder> [pairs] [megabytes] [threads ...]
# Decodes a generated .dat of 12 units x 8 channels (200 MB by default)
# as a whole process on each thread count given (1 and the machine's cores
# unless given), pair by pair beside `cat file > /dev/null` of the same
# file (warm cache). Both sides are timed the same way: one process each,
# between two readings of the shell's own clock (EPOCHREALTIME), which
# starts no process of its own. Prints the load before and after, each
# pair's times and the decoding's speed as a share of cat's, and the
# medians last: each thread count's share and its time against one
# thread's from the same pairs, and the CPU time each decoding took (user
# and system, from the shell's own `time`), against one thread's.
# Each decoding takes the whole file in one call (DecodeFileColumns: on
# the threads, one region per thread at a time, each at most REGION_KIB
# KiB from the environment, the reader's own unless given; on one thread,
# pieces of 2^17 results). WINDOW=<results> in the environment decodes
# chunk after chunk of 2^17 results instead, the threads a window of that
# many results at a time (DataReaderClass::WindowResults). The road in
# force is printed.
set -e
build=${1:?bench build folder}
pairs=${2:-7}
megabytes=${3:-200}
shift $(( $# < 3 ? $# : 3 ))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 "$(nproc)")
tool="$build/bench/datafiles/bench_decode_file"
window=${WINDOW:-0}
region=${REGION_KIB:-}
dir=$(mktemp -d /tmp/galvora-decode-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$tool" make "$dir/run.dat" "$megabytes"
cat "$dir/run.dat" > /dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for t in "${threads[@]}"; do echo "road: $("$tool" "$dir/run.dat" $((1 << 17)) "$t" "$window" $region)"; done
TIMEFORMAT='%3U %3S'
for ((i = 1; i <= pairs; ++i)); do
  t0=$EPOCHREALTIME; cat "$dir/run.dat" > /dev/null; t1=$EPOCHREALTIME
  c0=${t0/[.,]/}; c1=${t1/[.,]/}; cat_us=$((10#$c1 - 10#$c0))
  line="pair $i: cat $((cat_us / 1000)) ms"
  for t in "${threads[@]}"; do
    t0=$EPOCHREALTIME; { time "$tool" "$dir/run.dat" $((1 << 17)) "$t" "$window" $region > "$dir/out"; } 2> "$dir/cpu"; t1=$EPOCHREALTIME
    d0=${t0/[.,]/}; d1=${t1/[.,]/}; dec_us=$((10#$d1 - 10#$d0))
    cpu_ms=$(awk 'END { printf "%d", 1000 * ($1 + $2) }' "$dir/cpu")
    share=$(awk -v c="$cat_us" -v d="$dec_us" 'BEGIN { printf "%.1f", (d > 0 ? 100 * c / d : 0) }')
    line="$line, $t threads $((dec_us / 1000)) ms ($share% of cat, cpu $cpu_ms ms)"
    echo "$t $share $dec_us $cpu_ms" >> "$dir/shares"
  done
  echo "$line"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v pairs="$pairs" '
  { n[$1]++; share[$1, n[$1]] = $2; us[$1, n[$1]] = $3; cpu[$1, n[$1]] = $4; if (!($1 in seen)) { seen[$1] = 1; order[++k] = $1 } }
  function median(a, key, m,   i, j, v, t) {
    for (i = 1; i <= m; ++i) v[i] = a[key, i]
    for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return v[int((m + 1) / 2)]
  }
  END {
    one = order[1]
    for (i = 1; i <= k; ++i) {
      t = order[i]
      for (p = 1; p <= n[t]; ++p) { ratio[t, p] = us[one, p] / us[t, p]; cost[t, p] = cpu[t, p] / (cpu[one, p] > 0 ? cpu[one, p] : 1) }
      printf "median: %s threads decode at %s%% of cat, %.2fx the speed of %s thread(s) (faster in %d of %d pairs), cpu %d ms (%.2fx that of %s thread(s))\n",
        t, median(share, t, n[t]), median(ratio, t, n[t]), one, faster(t), n[t], median(cpu, t, n[t]), median(cost, t, n[t]), one
    }
  }
  function faster(t,   p, c) { c = 0; for (p = 1; p <= n[t]; ++p) if (us[t, p] < us[one, p]) ++c; return c }
' "$dir/shares"
