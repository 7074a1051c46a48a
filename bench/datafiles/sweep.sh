#!/bin/bash
# Usage: bench/datafiles/sweep.sh <bench build folder> [runs] [megabytes ...]
# How many threads pay for a file, decoded whole in a new process: each
# generated file (2 4 8 16 32 64 MiB unless given) on 1, 2, 4 and 8 threads
# all taken ("N!", whatever the machine), run after run (7 unless given),
# one process each timed by the shell's own clock; the median of each.
# PRE="chrt -f 10" in the environment runs each decoding under it. The
# load is printed before and after.
set -e
build=${1:?bench build folder}
runs=${2:-7}
shift $(( $# < 2 ? $# : 2 ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2 4 8 16 32 64)
tool="$build/bench/datafiles/bench_decode_file"
dir=$(mktemp -d /tmp/galvora-thread-sweep.XXXXXX)
trap 'rm -rf "$dir"' EXIT
for f in "${sizes[@]}"; do "$tool" make "$dir/run$f.dat" "$f" > /dev/null; cat "$dir/run$f.dat" > /dev/null; done
echo "load before: $(cut -d' ' -f1-4 /proc/loadavg) on $(nproc) cores"
roads=(1 '2!' '4!' '8!')
for f in "${sizes[@]}"; do
  for r in "${!roads[@]}"; do : > "$dir/times$r"; done
  for ((i = 0; i < runs; ++i)); do
    for r in "${!roads[@]}"; do
      t0=$EPOCHREALTIME; $PRE "$tool" "$dir/run$f.dat" $((1 << 17)) "${roads[$r]}" > /dev/null; t1=$EPOCHREALTIME
      d0=${t0/[.,]/}; d1=${t1/[.,]/}; echo "$((10#$d1 - 10#$d0))" >> "$dir/times$r"
    done
  done
  line="$f MiB:"
  for r in "${!roads[@]}"; do
    line="$line ${roads[$r]} $(sort -n "$dir/times$r" | awk '{ v[NR] = $1 } END { printf "%.1f ms", v[int((NR + 1) / 2)] / 1000 }')"
  done
  echo "$line"
done
echo "load after: $(cut -d' ' -f1-4 /proc/loadavg)"
