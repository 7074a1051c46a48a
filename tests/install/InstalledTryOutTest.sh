#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed
# galvora-try offscreen, in a try-out folder and a runtime folder of its
# own, with no library search path from the environment: the try-out must
# find the installed simulated GPIB bus's library (a library, installed
# without the execute bit), its sample project's units and analyser must
# answer on that bus, and the installed program must start on the sample
# project with that bus and end cleanly when the try-out is ended, taking
# the simulators and its locks with it. The locks are the folders' own
# (the try-out folder, the program's application-data folder): held is
# "flock -n" refused on the folder.
#   InstalledTryOutTest.sh <build folder>
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/galvora-installed-try-XXXXXX")"
TRY_PID=""
cleanup() {
  if [ -n "$TRY_PID" ]; then kill "$TRY_PID" 2>/dev/null || true; wait "$TRY_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in try.out try.err; do [ -e "$WORK/$f" ] && { echo "--- $f" >&2; cat "$WORK/$f" >&2; }; done
  exit 1
}

# Whether the folder is free: "flock -n" takes and drops its lock.
unlocked() { flock -n -E 75 "$1" true; }

PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
echo "installed: $(date +%T)"
LIB="$PREFIX/lib/galvora/gpibsim/libgpib.so.0"
[ -r "$LIB" ] || fail "the simulated GPIB bus's library is not installed"

mkdir -p "$WORK/home" "$WORK/run"
chmod 700 "$WORK/run"
# The environment is emptied so that nothing of the user's reaches the
# try-out; a sanitizer run's options are kept, with its suppressions.
keep=()
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
  [ -z "${!v:-}" ] || keep+=("$v=${!v}")
done
env -i "${keep[@]}" PATH="$PATH" HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" XDG_DATA_HOME="$WORK/home/share" \
  QT_QPA_PLATFORM=offscreen TMPDIR="$WORK" \
  "$PREFIX/bin/galvora-try" --folder "$WORK/try-out" >"$WORK/try.out" 2>"$WORK/try.err" </dev/null &
TRY_PID=$!

# The program started by the try-out: the installed one, on the bus.
program=""
started=""
for _ in $(seq 1 900); do
  kill -0 "$TRY_PID" 2>/dev/null || fail "the installed try-out ended during its start"
  if grep -q "127.0.0.1" "$WORK/try.out"; then fail "the installed try-out runs its units on 127.0.0.1"; fi
  if [ -z "$program" ]; then
    for child in $(pgrep -P "$TRY_PID" || true); do
      [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$PREFIX/bin/galvora" ] && program="$child"
    done
  fi
  # The program's start-up has taken its lock on its application-data
  # folder; the chamber settings file it copies is in the data folder.
  if [ -n "$program" ] && ! unlocked "$WORK/try-out/share/Galvora" \
     && [ -n "$(find "$WORK/try-out" -name Polvenn.set -print -quit)" ]; then
    started=1
    break
  fi
  sleep 0.2
done
[ -n "$started" ] || fail "the installed program did not start from the try-out"
echo "program started: $(date +%T)"
grep -q "^Simulated units at GPIB0 addresses 5 and 6, stand-alone analyser at GPIB0 address 9$" "$WORK/try.out" \
  || fail "the try-out's units and analyser did not answer on the simulated GPIB bus"
tr '\0' '\n' <"/proc/$program/environ" | grep -qx "GALVORA_TRYOUT_GPIB=$LIB" \
  || fail "the installed program was not given the installed simulated GPIB bus"
unlocked "$WORK/try-out" && fail "the try-out does not hold its folder"
simulators="$(pgrep -P "$TRY_PID" | grep -vx "$program" || true)"

# A second try-out in the same folder is refused, saying why: from the
# same session, and from a shell without the runtime folder (su, cron).
for runtime in "XDG_RUNTIME_DIR=$WORK/run" ""; do
  rc=0
  env -i "${keep[@]}" PATH="$PATH" HOME="$WORK/home" $runtime QT_QPA_PLATFORM=offscreen \
    "$PREFIX/bin/galvora-try" --folder "$WORK/try-out" >/dev/null 2>"$WORK/second.err" </dev/null || rc=$?
  [ "$rc" = 1 ] || fail "a second try-out in the same folder (${runtime:-no runtime folder}) ended with $rc"
  grep -q "Another try-out is running in $WORK/try-out" "$WORK/second.err" || fail "the second try-out did not say why"
done
compgen -G "$WORK/try-out (earlier*" >/dev/null && fail "a second try-out moved the running one's folder"

# Ending the try-out ends the program cleanly, and everything goes with it.
kill -TERM "$TRY_PID"
rc=0
wait "$TRY_PID" || rc=$?
TRY_PID=""
[ "$rc" = 0 ] || fail "the try-out ended with exit code $rc"
kill -0 "$program" 2>/dev/null && fail "the program outlived the try-out"
for s in $simulators; do kill -0 "$s" 2>/dev/null && fail "a simulator ($s) outlived the try-out"; done
left="$(cd "$WORK/run" && ls -A | grep '\.lock$' || true)"
[ -z "$left" ] || fail "lock files stayed behind: $left"
[ ! -e "$WORK/try-out.lock" ] || fail "the try-out's lock file stayed beside its folder"
unlocked "$WORK/try-out" || fail "the try-out's folder is still locked"
unlocked "$WORK/try-out/share/Galvora" || fail "the program's application-data folder is still locked"
if grep -v '^galvora-try: no simulated chamber' "$WORK/try.err" | grep -q 'galvora-try:'; then
  fail "the try-out reported a problem"
fi
echo "installed try-out ran on the simulated GPIB bus from $PREFIX"
