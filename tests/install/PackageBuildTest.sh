#!/usr/bin/env bash
# The package build: scripts/package.sh configures without the tests and
# builds on the job count it is given (by default the machine's); a
# configuration with -DGALVORA_TESTS=OFF holds no test target and no test,
# and still every target the package installs.
#   PackageBuildTest.sh <source folder>
set -euo pipefail
SRC="$1"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/galvora-package-build-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

grep -q -- '-DGALVORA_TESTS=OFF' "$SRC/scripts/package.sh" || fail "package.sh configures with the tests"
grep -q -- '--parallel "\$JOBS"' "$SRC/scripts/package.sh" || fail "package.sh sets no job count"
grep -q 'JOBS="${GALVORA_JOBS:-$(nproc)}"' "$SRC/scripts/package.sh" || fail "package.sh's job count does not follow the machine"

cmake -S "$SRC" -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALVORA_TESTS=OFF >/dev/null
targets="$(ninja -C "$WORK/build" -t targets all | sed 's/:.*//')"
if grep -Eq '(^|/)(test_[a-z_0-9]+|[a-z_]+_tests|galvora_testsupport)$' <<<"$targets"; then
  fail "the configuration without tests builds tests: $(grep -E '(^|/)test_' <<<"$targets" | head -3)"
fi
for t in app/galvora app/galvora-try sim/galvora-sim; do
  grep -qx "$t" <<<"$targets" || fail "the configuration without tests lacks $t"
done
[ ! -e "$WORK/build/CTestTestfile.cmake" ] || [ -z "$(ctest --test-dir "$WORK/build" -N | grep 'Test *#')" ] \
  || fail "the configuration without tests registers tests"
echo "package configuration: $(grep -c . <<<"$targets") targets, no tests"
