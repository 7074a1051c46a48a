#!/usr/bin/env bash
# Sets up, builds and starts the program. Arguments go to the program (a
# project or experiment file). GALVORA_PRESET picks the CMake preset (dev);
# GALVORA_BUILD_DIR another build folder.
#   --simulated [galvora-try options]  tries the program without hardware:
#   two simulated units and a stand-alone analyser on the simulated GPIB bus
#   (which the program loads in the try-out only), a simulated chamber on a
#   pseudo-terminal, a try-out folder of its own (never the user's settings
#   or data) and the program started on a sample project.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
PRESET="${GALVORA_PRESET:-dev}"
BUILD="${GALVORA_BUILD_DIR:-build/$PRESET}"
cmake --preset "$PRESET" -B "$BUILD" >/dev/null
if [ "${1:-}" = --simulated ]; then
  shift
  cmake --build "$BUILD" --target galvora galvora-try galvora-sim galvora-chamber-sim galvora_gpibsim galvoracontrol \
    galvorasupport galvora_chamber_drivers
  exec "$BUILD/app/galvora-try" --sim "$BUILD/sim/galvora-sim" --chamber-sim "$BUILD/sim/galvora-chamber-sim" \
    --gpib-library "$BUILD/sim/gpibsim/libgpib.so.0" --program "$BUILD/app/galvora" "$@"
fi
# The program loads its engine, support library and chamber drivers at run
# time: they are built with it, or a sweep would find no driver to bind.
cmake --build "$BUILD" --target galvora galvoracontrol galvorasupport galvora_chamber_drivers
exec "$BUILD/app/galvora" "$@"
