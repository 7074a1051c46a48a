#!/usr/bin/env bash
# Builds the Debian package from the build folder with CPack, once for every
# test that reads it: the package lands in the given folder (emptied first),
# which those tests read and the suite removes when they are done.
#   DebianPackageBuild.sh <build folder> <package folder>
set -euo pipefail
BUILD="$1"
OUT="$2"
rm -rf "$OUT"
mkdir -p "$OUT"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/galvora-deb-build-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK" >/dev/null
debs=("$WORK"/galvora_*.deb)
[ -e "${debs[0]}" ] || { echo "FAIL: no package was made" >&2; exit 1; }
mv "${debs[0]}" "$OUT/"
echo "$(basename "${debs[0]}") made in $OUT"
