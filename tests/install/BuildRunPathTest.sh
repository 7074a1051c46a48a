#!/usr/bin/env bash
# Every program and shared library of the build tree finds its libraries
# only in folders named absolutely or from its own folder ($ORIGIN): an
# empty run-path entry (the loader takes it for the working folder) or one
# relative to the working folder would load a library planted wherever the
# program is started from.
#   BuildRunPathTest.sh <build folder>
set -euo pipefail
BUILD="$1"
failed=0
checked=0
while IFS= read -r -d '' f; do
  # ELF programs and shared libraries only (not objects, archives, scripts).
  type="$(readelf -h "$f" 2>/dev/null | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p')"
  case "$type" in EXEC|DYN) ;; *) continue ;; esac
  checked=$((checked + 1))
  while IFS= read -r paths; do
    # A leading, trailing or doubled ':' is an empty entry.
    IFS=':' read -r -a entries <<<"$paths:x"
    unset 'entries[${#entries[@]}-1]'
    bad=()
    for e in "${entries[@]}"; do
      case "$e" in
        /*|'$ORIGIN'|'$ORIGIN/'*|'${ORIGIN}'|'${ORIGIN}/'*) ;;
        *) bad+=("'$e'") ;;
      esac
    done
    if [ ${#bad[@]} -gt 0 ]; then
      echo "FAIL: ${f#"$BUILD"/} has the run path [$paths] with the entries ${bad[*]}" >&2
      failed=1
    fi
  done < <(readelf -d "$f" 2>/dev/null | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
done < <(find "$BUILD" -path '*/CMakeFiles' -prune -o -type f \( -name '*.so' -o -name '*.so.*' -o -perm -u+x \) -print0)

# The installed programs and libraries are among those checked.
for f in sim/galvora-sim control/libgalvoracontrol.so; do
  [ -e "$BUILD/$f" ] || { echo "FAIL: $f is not in the build tree" >&2; failed=1; }
done
[ "$checked" -gt 0 ] || { echo "FAIL: no program or library found under $BUILD" >&2; failed=1; }
exit "$failed"
