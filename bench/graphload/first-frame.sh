#!/bin/bash
# Usage: bench/graphload/first-frame.sh <bench build folder> [runs] [files ...]
# The first frame of a historic graph as a user meets it: a new process
# opens a graph file (.gra) of 8 traces on a long run's .dat file, as
# File > Open does, up to the window's first painted frame. files are
# 10M, 40M and 80M readings unless given (any of them); 5 runs unless
# given. For each file, run by run, one new process each:
#   default    the plot's own threads (the machine's cores offered, the
#              reader taking as many as pay);
#   1 thread   the anchor: the same, decoded on one thread.
# Each prints the time from the open and from the process's start to the
# first frame; the script times the whole process as well (to its exit).
# Beside them, the anchor from the same run: bench_graphframe's figures
# for the same file in one warm process (load, line, first frame,
# 1 thread; medians of its runs). The load is printed before and after.
set -e
build=${1:?bench build folder}
runs=${2:-5}
shift $(( $# < 2 ? $# : 2 ))
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(10M 40M 80M)
tool="$build/bench/graphload/bench_graphframe"
export QT_QPA_PLATFORM=offscreen
dir=$(mktemp -d /tmp/galvora-first-frame.XXXXXX)
trap 'rm -rf "$dir"' EXIT
load() { echo "$(cut -d' ' -f1-4 /proc/loadavg) (1, 5, 15 min, runnable/all) on $(nproc) cores"; }

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] }'; }

for f in "${files[@]}"; do
  case "$f" in
    10M) readings=10000000 ;;
    40M) readings=40000000 ;;
    80M) readings=80000000 ;;
    *) echo "unknown file $f (10M, 40M or 80M)" >&2; exit 2 ;;
  esac
  dat="$dir/run$f.dat"
  "$tool" make "$dat" "$readings" > /dev/null
  cat "$dat" > /dev/null
  echo "== $f readings: load before $(load)"
  for road in default 1; do
    : > "$dir/open.$road"; : > "$dir/start.$road"; : > "$dir/process.$road"
  done
  for ((i = 1; i <= runs; ++i)); do
    line="   run $i:"
    for road in default 1; do
      threads=$([ "$road" = default ] && echo 0 || echo 1)
      t0=$EPOCHREALTIME
      out=$("$tool" open "$dat.gra" "$threads")
      t1=$EPOCHREALTIME
      d0=${t0/[.,]/}; d1=${t1/[.,]/}
      process=$(awk -v us=$((10#$d1 - 10#$d0)) 'BEGIN { printf "%.1f", us / 1000 }')
      open=$(sed -n 's/^first frame \([0-9.]*\) ms from the open.*/\1/p' <<< "$out")
      start=$(sed -n 's/.* ms from the open, \([0-9.]*\) ms from the process.*/\1/p' <<< "$out")
      echo "$open" >> "$dir/open.$road"; echo "$start" >> "$dir/start.$road"; echo "$process" >> "$dir/process.$road"
      name=$([ "$road" = default ] && echo default || echo "1 thread")
      line="$line $name: $open ms from the open, $start ms from the start, process $process ms ($(sed -n 's/.*; \(.*\)$/\1/p' <<< "$out"));"
    done
    echo "$line"
  done
  echo "   load after $(load)"
  for road in default 1; do
    name=$([ "$road" = default ] && echo "default " || echo "1 thread")
    echo "median $f, new process, $name: first frame $(median < "$dir/open.$road") ms from the open, $(median < "$dir/start.$road") ms from the process's start, whole process $(median < "$dir/process.$road") ms" | tee -a "$dir/summary"
  done
  rm -f "$dat" "$dat.gra"
  echo "   anchor, one warm process (bench_graphframe $runs $f):"
  "$tool" "$runs" "$f" | sed 's/^/   /' | tee "$dir/warm"
  grep -E "^   $f +(first frame|1 thread)" "$dir/warm" | sed "s/^   /anchor $f, warm process: /" >> "$dir/summary"
done
echo "== summary"
cat "$dir/summary"
