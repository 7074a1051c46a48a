#!/usr/bin/env bash
# Builds the Debian package of the program (galvora_<version>_<arch>.deb)
# from an optimised, hardened build without the tests, through CPack,
# checks it with lintian (no error or warning may remain) and prints its
# path. The package holds the install layout (bin/, lib/galvora,
# share/galvora, the manual pages, the desktop entry and icon); its
# library dependencies are computed by dpkg-shlibdeps.
# GALVORA_BUILD_DIR another build folder (build/package); GALVORA_JOBS the
# number of build jobs (the machine's processors).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD="${GALVORA_BUILD_DIR:-build/package}"
JOBS="${GALVORA_JOBS:-$(nproc)}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALVORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --parallel "$JOBS"
cpack --config "$BUILD/CPackConfig.cmake" -B "$BUILD/package" >/dev/null
deb="$(ls "$BUILD"/package/galvora_*.deb)"
lintian --pedantic --fail-on error,warning "$deb" >&2
echo "$deb"
