#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, ui and e2e). GALVORA_PRESET
# picks the CMake preset (ci); GALVORA_BUILD_DIR another build folder;
# arguments go to ctest (for example -L unit or -R Options).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
PRESET="${GALVORA_PRESET:-ci}"
BUILD="${GALVORA_BUILD_DIR:-build/$PRESET}"
cmake --preset "$PRESET" -B "$BUILD" >/dev/null
cmake --build "$BUILD"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure --timeout 300 -j "$(nproc)" "$@"
