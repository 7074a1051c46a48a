#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, ui and e2e).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
PRESET="${GALVORA_PRESET:-ci}"
cmake --preset "$PRESET"
cmake --build --preset "$PRESET"
export QT_QPA_PLATFORM=offscreen
JOBS="$(nproc)"
ctest --preset "$PRESET" -j "$JOBS"
