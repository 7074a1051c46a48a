#!/usr/bin/env bash
# Builds with a sanitizer and runs the tests under it. Run it before you
# stop on engine or threaded work (it is not part of CI):
#
#   scripts/sanitize.sh asan   address + undefined behaviour, the whole suite
#   scripts/sanitize.sh tsan   data races: the engine's tests and the e2e tests
#
# Further arguments go to ctest (for example -R Schedule); GALVORA_JOBS sets
# the parallel jobs of build and tests (all cores). The build folder
# is build/asan or build/tsan (GALVORA_BUILD_DIR for another). Any sanitizer
# report fails the run: the process that reports exits non-zero, which fails
# its test; reports written to a log file are kept under
# <build>/sanitizer-logs, and the whole output of every test (ctest's
# LastTest.log, which holds what each test and the processes it started wrote)
# is searched for report headers. Either fails the script even where the
# report came from a process whose exit code no test looks at (a simulated
# peer, a child the program starts). Suppressions (only for libraries outside
# the project) are in scripts/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."

KIND="${1:-}"
case "$KIND" in
  asan|tsan) shift ;;
  *)
    echo "usage: $0 asan|tsan [ctest arguments]" >&2
    exit 2
    ;;
esac

# The sanitizer run times come with g++ (libasan, libubsan, libtsan).
./scripts/setup.sh

ROOT="$PWD"
BUILD="${GALVORA_BUILD_DIR:-build/$KIND}"
cmake --preset "$KIND" -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "${GALVORA_JOBS:-$(nproc)}"

LOGS="$ROOT/$BUILD/sanitizer-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
SUPP="$ROOT/scripts/sanitizers"
export QT_QPA_PLATFORM=offscreen

tests=()
if [ "$KIND" = asan ]; then
  export ASAN_OPTIONS="halt_on_error=1:exitcode=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:log_path=$LOGS/asan"
  export UBSAN_OPTIONS="halt_on_error=1:exitcode=1:print_stacktrace=1:log_path=$LOGS/ubsan"
  export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
else
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$SUPP/tsan.supp:log_path=$LOGS/tsan"
  # The engine's own tests (every binary under tests/control) and every
  # test labelled e2e, by their numbers in ctest's list; tests chosen on
  # the command line (-R, -L, ...) are taken as chosen instead.
  [ $# -eq 0 ] && mapfile -t numbers < <(ctest --test-dir "$BUILD" --show-only=json-v1 | jq -r --arg dir "$ROOT/$BUILD/tests/control/" '
    .tests | to_entries[]
    | select((.value.command[0] // "" | startswith($dir))
             or ([.value.properties[]? | select(.name == "LABELS") | .value[]] | index("e2e")))
    | .key + 1')
  if [ $# -eq 0 ]; then
    if [ ${#numbers[@]} -eq 0 ]; then
      echo "No engine or e2e tests found in $BUILD" >&2
      exit 1
    fi
    tests=(-I "0,0,0,$(IFS=,; echo "${numbers[*]}")")
  fi
fi

# The undefined-behaviour checker linked together with the address checker
# writes its reports to standard error whatever log_path says, so the test
# output is searched as well as the log folder.
TESTLOG="$ROOT/$BUILD/Testing/Temporary/LastTest.log"
rm -f "$TESTLOG"
status=0
ctest --test-dir "$BUILD" --output-on-failure --timeout 600 -j "${GALVORA_JOBS:-$(nproc)}" "${tests[@]}" "$@" \
  | tee "$ROOT/$BUILD/ctest-output.txt" || status=$?
# A run that chose no test proved nothing.
if grep -q "No tests were found" "$ROOT/$BUILD/ctest-output.txt"; then
  echo "No test was run: nothing was checked under the sanitizer" >&2
  status=1
fi

HEADERS='runtime error:|(ERROR|WARNING|FATAL): (Address|Leak|Thread|UndefinedBehavior)Sanitizer|Sanitizer(:DEADLYSIGNAL|: CHECK failed)'
if [ ! -f "$TESTLOG" ]; then
  echo "ctest wrote no test log ($TESTLOG): the test output could not be searched for sanitizer reports" >&2
  [ "$status" -ne 0 ] || status=1
elif grep -Eq "$HEADERS" "$TESTLOG"; then
  echo
  echo "Sanitizer reports in the test output ($TESTLOG):"
  # Each report line under the name of the test whose output holds it.
  awk -v re="$HEADERS" '/^[0-9]+\/[0-9]+ Test: / { test = $0 } $0 ~ re { print test; print "    " $0 }' "$TESTLOG"
  [ "$status" -ne 0 ] || status=1
fi

reports=("$LOGS"/*)
if [ -e "${reports[0]}" ]; then
  echo
  echo "Sanitizer reports (${#reports[@]}):"
  for r in "${reports[@]}"; do
    echo "---- $r"
    cat "$r"
  done
  [ "$status" -ne 0 ] || status=1
fi
if [ "$status" -ne 0 ]; then
  echo "$KIND run failed" >&2
else
  echo "$KIND run clean"
fi
exit "$status"
