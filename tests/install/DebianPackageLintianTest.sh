#!/usr/bin/env bash
# lintian's pedantic check of the Debian package the suite built: no error
# or warning.
#   DebianPackageLintianTest.sh <package folder>
set -euo pipefail
debs=("$1"/galvora_*.deb)
[ -e "${debs[0]}" ] || { echo "FAIL: no package in $1" >&2; exit 1; }
WORK="$(mktemp -d "${TMPDIR:-/tmp}/galvora-lintian-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
# Every check that can report an error or a warning runs; binaries/spelling
# only ever reports information, and reads every string of every binary.
lintian --pedantic --fail-on error,warning -X binaries/spelling "${debs[0]}" >"$WORK/lintian.txt" 2>&1 \
  || { cat "$WORK/lintian.txt" >&2; echo "FAIL: lintian finds errors or warnings in the package" >&2; exit 1; }
echo "$(basename "${debs[0]}"): no lintian error or warning"
