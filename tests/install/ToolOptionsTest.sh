#!/usr/bin/env bash
# The command lines of galvora-try and galvora-sim: --help on the standard
# output with exit code 0 and every option explained, --version, and a bad
# option or value named on the standard error with exit code 2 (nothing is
# started for any of these); galvora's --help and --version; and galvora
# and galvora-try without a display, which say so in one line and end
# before anything is prepared. Nothing here has a display.
#   ToolOptionsTest.sh <build folder>
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/galvora-options-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run <expected exit code> <program> <arguments...>: output in $WORK/out, $WORK/err
run() {
  local want="$1"; shift
  local rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" \
    XDG_RUNTIME_DIR= "$@" >"$WORK/out" 2>"$WORK/err" </dev/null || rc=$?
  [ "$rc" = "$want" ] || fail "$* ended with $rc, not $want: $(cat "$WORK/err")"
}

TRY="$BUILD/app/galvora-try"
SIM="$BUILD/sim/galvora-sim"
for p in "$TRY" "$SIM"; do
  name="$(basename "$p")"
  run 0 "$p" --help
  [ ! -s "$WORK/err" ] || fail "$name --help wrote to the standard error"
  grep -q "^Usage: $name" "$WORK/out" || fail "$name --help gives no usage line"
  run 0 "$p" --version
  grep -qx "$name [0-9.]*" "$WORK/out" || fail "$name --version gives '$(cat "$WORK/out")'"
  run 2 "$p" --no-such-option
  grep -q -- "--no-such-option" "$WORK/err" || fail "$name does not name an unknown option: $(cat "$WORK/err")"
  [ ! -s "$WORK/out" ] || fail "$name wrote to the standard output for an unknown option"
  run 2 "$p" stray
  grep -q "'stray'" "$WORK/err" || fail "$name does not name a stray argument"
done

# Every option of each program is explained in its help (asked once per
# program: the help is the same text each time).
run 0 "$TRY" --help
for o in folder ethernet sim chamber-sim gpib-library program help version; do
  grep -q -- "--$o" "$WORK/out" || fail "galvora-try --help does not explain --$o"
done
run 0 "$SIM" --help
for o in units fras port delay silent readings time-scale cell-capacity linear-cell seed blank-cal station \
         gain-error station-polls boot-monitor fclean boot-line boot-log try help version; do
  grep -q -- "--$o" "$WORK/out" || fail "galvora-sim --help does not explain --$o"
done

# Values that are no numbers are named, never read as 0.
for bad in "--port xyz" "--port 12x" "--units ''" "--units 99999999999999999999" "--readings 1e999" \
           "--time-scale fast" "--seed -1" "--delay 2.5"; do
  eval "run 2 \"\$SIM\" $bad"
  opt="${bad%% *}"
  grep -q -- "$opt" "$WORK/err" || fail "galvora-sim $bad does not name $opt: $(cat "$WORK/err")"
done
run 2 "$SIM" --port
grep -q -- "--port" "$WORK/err" || fail "galvora-sim --port without a value is not named"
# In range but refused by the range check, as before.
run 2 "$SIM" --units 13
# A value out of its range is named with its option and the range.
for bad in "--port 70000" "--units 0" "--time-scale 0" "--fras 13" "--cell-capacity 0"; do
  eval "run 2 \"\$SIM\" $bad"
  opt="${bad%% *}"
  grep -q -- "^galvora-sim: $opt must" "$WORK/err" || fail "galvora-sim $bad does not name $opt: $(cat "$WORK/err")"
  [ "$(wc -l < "$WORK/err")" -eq 1 ] || fail "galvora-sim $bad tells more than its own option: $(cat "$WORK/err")"
done
# The station's options mean nothing without the station.
for bad in "--gain-error 2" "--station-polls 3"; do
  eval "run 2 \"\$SIM\" $bad"
  opt="${bad%% *}"
  grep -q -- "$opt needs --station" "$WORK/err" || fail "galvora-sim $bad without --station is accepted: $(cat "$WORK/err")"
done
run 2 "$TRY" --time-scale 10
grep -q "real time" "$WORK/err" || fail "galvora-try --time-scale is not explained"
[ ! -e "$WORK/data" ] || fail "a refused command line prepared a try-out folder"

# galvora answers --help and --version without a display, as the tools do.
GALVORA="$BUILD/app/galvora"
run 0 "$GALVORA" --help
[ ! -s "$WORK/err" ] || fail "galvora --help wrote to the standard error: $(cat "$WORK/err")"
grep -q "^Usage: galvora" "$WORK/out" || fail "galvora --help gives no usage line"
for o in help version; do
  grep -q -- "--$o" "$WORK/out" || fail "galvora --help does not explain --$o"
done
run 0 "$GALVORA" --version
grep -qx "galvora [0-9.]*" "$WORK/out" || fail "galvora --version gives '$(cat "$WORK/out")'"

# Without a display: one line saying so and how to start without one, a
# failing exit code, and nothing prepared (no settings, no try-out folder).
for cmd in "$GALVORA" "$TRY --folder $WORK/try-out"; do
  run 1 $cmd
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$cmd without a display says: $(cat "$WORK/err")"
  for words in "no display was found" "xvfb-run -a" "QT_QPA_PLATFORM=offscreen"; do
    grep -q -- "$words" "$WORK/err" || fail "$cmd without a display does not say '$words': $(cat "$WORK/err")"
  done
done
for f in data config try-out try-out.lock; do
  [ ! -e "$WORK/$f" ] || fail "a start without a display made $f"
done
echo "tool options checked"
