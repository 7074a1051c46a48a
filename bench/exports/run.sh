#!/bin/sh
# Usage: bench/exports/run.sh <bench build folder> [readings]
# Times the full DC export of a generated .dat and pandas to_csv of the
# same numbers (python3-pandas, run by the system python), then checks
# pandas' read-back.
set -e
build=${1:?bench build folder}
dir=$(mktemp -d /tmp/galvora-export-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$build/bench/exports/bench_exports" "$dir" "${2:-10000000}" | tee "$dir/out.txt"
secs=$(sed -n 's/^export_seconds=//p' "$dir/out.txt")
/usr/bin/python3 "$(dirname "$0")/pandas_compare.py" "$dir" "$secs"
