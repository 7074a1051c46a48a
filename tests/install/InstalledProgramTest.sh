#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed
# program offscreen, with settings and data folders of its own and no
# library search path from the environment: the program gets past loading
# the engine only when it finds the engine in its private library folder
# through its relative run path, and it then copies the chamber .set files
# from its share folder into the data folder. The installed layout, the
# run path, the chamber drivers' entry points and the desktop entry are
# checked on the way.
#   InstalledProgramTest.sh <build folder>
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/galvora-install-XXXXXX")"
PROGRAM_PID=""
cleanup() {
  # What is checked ends with the start-up: the program is stopped at once
  # (its ending on a termination signal is the try-out test's).
  if [ -n "$PROGRAM_PID" ]; then kill -KILL "$PROGRAM_PID" 2>/dev/null || true; wait "$PROGRAM_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

for f in bin/galvora bin/galvora-sim bin/galvora-try \
         lib/galvora/libgalvoracontrol.so lib/galvora/libgalvorasupport.so \
         lib/galvora/libkestrova.so lib/galvora/libpolvenn.so \
         share/galvora/help/index.html share/galvora/Kestrova.set share/galvora/Polvenn.set \
         share/galvora/TIPOFDAY.TXT share/applications/galvora.desktop \
         share/icons/hicolor/scalable/apps/galvora.svg; do
  [ -e "$PREFIX/$f" ] || fail "$f is not installed"
done
extra="$(cd "$PREFIX/bin" && ls | grep -vx -e galvora -e galvora-sim -e galvora-try || true)"
[ -z "$extra" ] || fail "bin/ holds more than the programs: $extra"

runpath="$(readelf -d "$PREFIX/bin/galvora" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
[ "$runpath" = '$ORIGIN/../lib/galvora' ] || fail "bin/galvora has the run path '$runpath'"
# No installed file keeps a path into the build tree.
for f in "$PREFIX"/bin/* "$PREFIX"/lib/galvora/*; do
  if readelf -d "$f" | grep -E '\((RPATH|RUNPATH)\)' | grep -q "$BUILD"; then fail "$f has a run path into the build tree"; fi
done

# Both chamber drivers the program offers load from the library folder with
# their entry points, and every installed file finds what it links.
for d in kestrova polvenn; do
  lib="$PREFIX/lib/galvora/lib$d.so"
  symbols="$(nm -D --defined-only "$lib")"
  for f in TC_Identify TC_Initialise TC_Terminate; do
    grep -q " T $f\$" <<<"$symbols" || fail "lib$d.so does not export $f"
  done
done
for f in "$PREFIX"/bin/* "$PREFIX"/lib/galvora/*; do
  if env -u LD_LIBRARY_PATH ldd "$f" | grep -q 'not found'; then fail "$f misses a library: $(ldd "$f" | grep 'not found')"; fi
done

desktop="$PREFIX/share/applications/galvora.desktop"
grep -qx 'Exec=galvora %f' "$desktop" || fail "the desktop entry does not start galvora"
grep -qx 'Icon=galvora' "$desktop" || fail "the desktop entry names another icon"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
grep -qx 'Exec=galvora-try' "$desktop" || fail "the desktop entry's try-out action does not start galvora-try"
# What the installed try-out starts besides the programs, off every run path.
for f in lib/galvora/galvora-chamber-sim lib/galvora/gpibsim/libgpib.so.0; do
  [ -e "$PREFIX/$f" ] || fail "$f is not installed"
done
[ ! -e "$PREFIX/lib/galvora/libgpib.so.0" ] || fail "the simulated GPIB bus's library lies on the program's run path"
# desktop-file-validate comes with the set-up (desktop-file-utils): without
# it the check would pass without looking.
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing: run scripts/setup.sh"
desktop-file-validate "$desktop" || fail "the installed desktop entry is not valid"

# The program's own settings, application data and data folders.
mkdir -p "$WORK/config/Galvora" "$WORK/share" "$WORK/cache" "$WORK/run" "$WORK/data"
chmod 700 "$WORK/run"
printf '[Options]\nDataFolder=%s\n' "$WORK/data" >"$WORK/config/Galvora/galvora.ini"
env -u LD_LIBRARY_PATH -u LD_PRELOAD \
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/share" \
  XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/run" \
  "$PREFIX/bin/galvora" >"$WORK/program.log" 2>&1 &
PROGRAM_PID=$!

# Waits for the start-up to reach the .set files; a program that ended
# (the engine not found) fails at once. The limit only ends a hung start.
for _ in $(seq 1 600); do
  if [ -e "$WORK/data/Galvora/Kestrova.set" ] && [ -e "$WORK/data/Galvora/Polvenn.set" ]; then break; fi
  kill -0 "$PROGRAM_PID" 2>/dev/null || { cat "$WORK/program.log" >&2; fail "the installed program ended during its start"; }
  sleep 0.2
done
[ -e "$WORK/data/Galvora/Kestrova.set" ] && [ -e "$WORK/data/Galvora/Polvenn.set" ] \
  || { cat "$WORK/program.log" >&2; fail "the installed program did not reach the chamber settings files"; }
cmp -s "$PREFIX/share/galvora/Kestrova.set" "$WORK/data/Galvora/Kestrova.set" || fail "Kestrova.set is not the installed one"
kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the installed program ended"
echo "installed program started from $PREFIX"
