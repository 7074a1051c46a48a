#!/usr/bin/env bash
# Builds the Debian package of the program (galvora_<version>_<arch>.deb)
# from an optimised build through CPack and prints its path. The package
# holds the install layout (bin/, lib/galvora, share/galvora, the desktop
# entry and icon) and depends on the Qt 6 libraries and the icon theme.
# GALVORA_BUILD_DIR another build folder (build/package).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD="${GALVORA_BUILD_DIR:-build/package}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD"
cpack --config "$BUILD/CPackConfig.cmake" -B "$BUILD/package" >/dev/null
ls "$BUILD"/package/galvora_*.deb
