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
files=()
while IFS= read -r -d '' f; do files+=("$f"); done \
  < <(find "$BUILD" -path '*/CMakeFiles' -prune -o -type f \( -name '*.so' -o -name '*.so.*' -o -perm -u+x \) -print0)

# One readelf over every candidate: its header names each file, and only ELF
# programs and shared libraries (not objects, archives, scripts) are checked.
# With a single file readelf prints no header, so the file is named for it.
report="$(
  { [ ${#files[@]} -eq 1 ] && printf 'File: %s\n' "${files[0]}"
    [ ${#files[@]} -gt 0 ] && readelf -h -d -W -- "${files[@]}" 2>/dev/null; } || true)"
checked="$(awk '/^File: /{f=$0} /^ *Type: *(EXEC|DYN)/{n++} END{print n+0}' <<<"$report")"
while IFS=$'\t' read -r f paths; do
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
done < <(awk '/^File: /{f=substr($0, 7); elf=0}
              /^ *Type: *(EXEC|DYN)/{elf=1}
              elf && /\((RPATH|RUNPATH)\)/{p=$0; sub(/^.*\[/, "", p); sub(/\]$/, "", p); print f "\t" p}' <<<"$report")

# The installed programs and libraries are among those checked.
for f in sim/galvora-sim control/libgalvoracontrol.so; do
  [ -e "$BUILD/$f" ] || { echo "FAIL: $f is not in the build tree" >&2; failed=1; }
done
[ "$checked" -gt 0 ] || { echo "FAIL: no program or library found under $BUILD" >&2; failed=1; }
exit "$failed"
