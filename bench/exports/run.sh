#!/bin/sh
# Usage: bench/exports/run.sh <bench build folder> [readings] [pairs]
# Times the full DC export of a generated .dat and pandas to_csv of the
# same numbers (python3-pandas, run by the system python), then checks
# pandas' read-back. With pairs above 1, the export and to_csv are timed
# again side by side that many times more, and the median of the ratios
# is printed last.
set -e
build=${1:?bench build folder}
readings=${2:-10000000}
pairs=${3:-1}
dir=$(mktemp -d /tmp/galvora-export-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
script="$(dirname "$0")/pandas_compare.py"
"$build/bench/exports/bench_exports" "$dir" "$readings" | tee "$dir/out.txt"
secs=$(sed -n 's/^export_seconds=//p' "$dir/out.txt")
/usr/bin/python3 "$script" "$dir" "$secs"
[ "$pairs" -gt 1 ] || exit 0
i=0
: > "$dir/ratios"
while [ "$i" -lt "$pairs" ]; do
  secs=$("$build/bench/exports/bench_exports" "$dir" "$readings" again | sed -n 's/^export_seconds=//p')
  /usr/bin/python3 "$script" "$dir" "$secs" time-only | tee "$dir/pair.txt"
  sed -n 's/.*export is \([0-9.]*\) times faster.*/\1/p' "$dir/pair.txt" >> "$dir/ratios"
  i=$((i + 1))
done
sort -n "$dir/ratios" | awk '{ a[NR] = $1 } END { printf "median of %d pairs: export is %s times faster than pandas to_csv\n", NR, a[int((NR + 1) / 2)] }'
