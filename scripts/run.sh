#!/usr/bin/env bash
# Sets up, builds and starts the program. Arguments go to the program (a
# project or experiment file). GALVORA_PRESET picks the CMake preset (dev);
# GALVORA_BUILD_DIR another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
PRESET="${GALVORA_PRESET:-dev}"
BUILD="${GALVORA_BUILD_DIR:-build/$PRESET}"
cmake --preset "$PRESET" -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target galvora
exec "$BUILD/app/galvora" "$@"
