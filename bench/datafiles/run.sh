#!/bin/bash
# Usage: bench/datafiles/run.sh <bench build folder> [pairs] [files ...]
# Decodes .dat files as whole processes, pair by pair beside
# `cat file > /dev/null` of the same file (warm cache), on an idle and on a
# busy machine. files are sizes in MiB of the generated run of 12 units x
# 8 channels, or "engine" for a file the engine itself wrote (one
# simulated unit x 8 channels, ENGINE_READINGS readings a channel, 135000
# unless given: about 6.4 MB); 5 pairs of 2 32 200 800 engine unless given.
# Each pair times, one process each, between two readings of the shell's
# own clock (EPOCHREALTIME, which starts no process of its own), the
# decodings in turn, the other way round every second pair:
#   cat        the anchor of speed;
#   1 thread   the anchor of the threads: bench_decode_file on one thread;
#   default    as the graph loader decodes: the machine's cores offered
#              (at most 8), the reader taking as many as pay for the file
#              on the machine as it stands;
#   N given    with AS_GIVEN=N in the environment, N threads all taken
#              whatever the file and the machine (the threads as they
#              were taken before the reader chose).
# LOADS="idle busy" (the default) runs every file idle, then every file
# busy: as many busy loops as the machine has cores, started by this
# script a second before the busy pairs and stopped after them (and on
# any exit). The load
# (1, 5 and 15 minutes, and the threads runnable) is printed before and
# after each part. The medians of each file and load come last: each
# decoding's time, its speed as a share of cat's, the default against one
# thread (time and CPU, user and system from the shell's own `time`), and
# in how many pairs the default was not slower. WINDOW=<results> and
# REGION_KIB=<KiB> pass a window and a region length on to every decoding.
set -e
build=${1:?bench build folder}
pairs=${2:-5}
shift $(( $# < 2 ? $# : 2 ))
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(2 32 200 800 engine)
loads=(${LOADS:-idle busy})
tool="$build/bench/datafiles/bench_decode_file"
engine="$build/bench/datafiles/bench_engine_dat"
window=${WINDOW:-0}
region=${REGION_KIB:-}
cores=$(nproc)
TIMEFORMAT='%3U %3S'
dir=$(mktemp -d /tmp/galvora-decode-bench.XXXXXX)
busy_pids=()
stop_busy() {
  for p in "${busy_pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${busy_pids[@]}"; do wait "$p" 2> /dev/null || true; done
  busy_pids=()
}
trap 'stop_busy; rm -rf "$dir"' EXIT
start_busy() {
  for ((k = 0; k < cores; ++k)); do
    ( while :; do :; done ) &
    busy_pids+=($!)
  done
  sleep 1
}
load() { echo "$(cut -d' ' -f1-4 /proc/loadavg) (1, 5, 15 min, runnable/all) on $cores cores"; }

roads=("1" "0")
names=("1 thread" "default")
if [ -n "${AS_GIVEN:-}" ]; then roads+=("$AS_GIVEN!"); names+=("$AS_GIVEN given"); fi

# One decoding of file $1 on road $2, timed: appends "us cpu_ms threads" to $3.
decode() {
  local t0 t1 d0 d1 out cpu taken
  t0=$EPOCHREALTIME
  { time "$tool" "$1" $((1 << 17)) "$2" "$window" $region > "$dir/out"; } 2> "$dir/cpu"
  t1=$EPOCHREALTIME
  d0=${t0/[.,]/}; d1=${t1/[.,]/}
  cpu=$(awk 'END { printf "%d", 1000 * ($1 + $2) }' "$dir/cpu")
  taken=$(sed -n 's/^threads: \([0-9]*\) of.*/\1/p' "$dir/out")
  echo "$((10#$d1 - 10#$d0)) $cpu $taken" >> "$3"
}

# The pairs of file $1 (named $2) on the machine as it stands ($3: idle or busy).
pairs_of() {
  local file=$1 name=$2 state=$3 i r t0 t1 c0 c1 line
  : > "$dir/cat"
  for r in "${!roads[@]}"; do : > "$dir/road$r"; done
  echo "== $name, $state: load before $(load)"
  for r in "${!roads[@]}"; do echo "   road ${names[$r]}: $("$tool" "$file" $((1 << 17)) "${roads[$r]}" "$window" $region)"; done
  for ((i = 1; i <= pairs; ++i)); do
    t0=$EPOCHREALTIME; cat "$file" > /dev/null; t1=$EPOCHREALTIME
    c0=${t0/[.,]/}; c1=${t1/[.,]/}; echo "$((10#$c1 - 10#$c0))" >> "$dir/cat"
    line="   pair $i: cat $(( (10#$c1 - 10#$c0) / 1000 )) ms"
    # The roads in turn, the other way round every second pair, so that
    # neither gains by going first.
    order=("${!roads[@]}")
    if ((i % 2 == 0)); then order=($(printf '%s\n' "${order[@]}" | tac)); fi
    for r in "${order[@]}"; do decode "$file" "${roads[$r]}" "$dir/road$r"; done
    for r in "${!roads[@]}"; do
      line="$line, ${names[$r]} $(tail -1 "$dir/road$r" | awk '{ printf "%d ms (cpu %d ms, %d threads)", $1 / 1000, $2, $3 }')"
    done
    echo "$line"
  done
  echo "   load after $(load)"
  local files_list=("$dir/cat")
  for r in "${!roads[@]}"; do files_list+=("$dir/road$r"); done
  paste -d' ' "${files_list[@]}" | awk -v name="$name" -v state="$state" -v roads="${#roads[@]}" \
    -v labels="$(IFS='|'; echo "${names[*]}")" '
    function median(v, m,   i, j, t) {
      for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return v[int((m + 1) / 2)]
    }
    {
      ++n; cat[n] = $1
      for (r = 0; r < roads; ++r) { us[r, n] = $(2 + 3 * r); cpu[r, n] = $(3 + 3 * r); th[r, n] = $(4 + 3 * r) }
    }
    END {
      split(labels, label, "|")
      for (p = 1; p <= n; ++p) c[p] = cat[p]
      catMs = median(c, n) / 1000
      line = sprintf("median %s, %s: cat %.1f ms", name, state, catMs)
      for (r = 0; r < roads; ++r) {
        for (p = 1; p <= n; ++p) { t[p] = us[r, p]; s[p] = 100 * cat[p] / us[r, p]; q[p] = cpu[r, p]; k[p] = th[r, p] }
        line = line sprintf("; %s %.1f ms (%.1f%% of cat, cpu %d ms, %d threads)", label[r + 1], median(t, n) / 1000,
                            median(s, n), median(q, n), median(k, n))
      }
      print line
      for (r = 1; r < roads; ++r) {
        ok = 0; same = 1
        for (p = 1; p <= n; ++p) {
          ratio[p] = us[r, p] / us[0, p]; cost[p] = cpu[r, p] / (cpu[0, p] > 0 ? cpu[0, p] : 1)
          if (us[r, p] <= us[0, p]) ++ok
          if (th[r, p] != 1) same = 0
        }
        printf "median %s, %s: %s takes %.2fx the time of 1 thread (not slower in %d of %d pairs), %.2fx its cpu%s\n",
          name, state, label[r + 1], median(ratio, n), ok, n, median(cost, n),
          same ? " (one thread in every pair: the same road as 1 thread)" : ""
      }
    }' | tee -a "$dir/summary"
}

paths=()
labels=()
for f in "${files[@]}"; do
  if [ "$f" = engine ]; then
    paths+=("$dir/engine.dat")
    "$engine" "$dir/engine.dat" "${ENGINE_READINGS:-135000}"
    labels+=("engine file")
  else
    paths+=("$dir/run$f.dat")
    "$tool" make "$dir/run$f.dat" "$f"
    labels+=("$f MiB")
  fi
done
# Every file idle first, then every file busy: the load over the last
# minute stays up for minutes after the busy loops stop.
for state in "${loads[@]}"; do
  [ "$state" = busy ] && start_busy
  for k in "${!paths[@]}"; do
    cat "${paths[$k]}" > /dev/null
    pairs_of "${paths[$k]}" "${labels[$k]}" "$state"
  done
  [ "$state" = busy ] && stop_busy
done
echo "== summary (each pair: cat, then each road, one process each)"
cat "$dir/summary"
