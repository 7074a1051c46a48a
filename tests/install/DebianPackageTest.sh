#!/usr/bin/env bash
# Checks the Debian package the suite built from the build folder (with
# CPack) against the install layout, its run-time dependencies (as
# dpkg-shlibdeps computed them, with versions) and its stripped binaries.
#   DebianPackageTest.sh <package folder>
set -euo pipefail
WORK="$(mktemp -d "${TMPDIR:-/tmp}/galvora-deb-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

debs=("$1"/galvora_*.deb)
[ -e "${debs[0]}" ] || fail "no package was made"
deb="${debs[0]}"
contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|')"
for f in /usr/bin/galvora /usr/bin/galvora-sim /usr/bin/galvora-try \
         /usr/lib/galvora/libgalvoracontrol.so /usr/lib/galvora/libgalvorasupport.so \
         /usr/lib/galvora/libkestrova.so /usr/lib/galvora/libpolvenn.so \
         /usr/share/galvora/help/index.html /usr/share/galvora/Kestrova.set /usr/share/galvora/Polvenn.set \
         /usr/share/galvora/TIPOFDAY.TXT /usr/share/applications/galvora.desktop \
         /usr/share/icons/hicolor/scalable/apps/galvora.svg \
         /usr/share/man/man1/galvora.1.gz /usr/share/man/man1/galvora-try.1.gz /usr/share/man/man1/galvora-sim.1.gz \
         /usr/share/doc/galvora/copyright /usr/share/doc/galvora/changelog.gz; do
  grep -qx "$f" <<<"$contents" || fail "$f is not in the package"
done
if grep -E '^/usr/(include|lib/[^g])|\.a$|/tests?/' <<<"$contents"; then fail "the package holds files of the build"; fi
[ "$(dpkg-deb -f "$deb" Package)" = galvora ] || fail "the package is not named galvora"
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libqt6widgets6 libqt6charts6 libqt6svg6 adwaita-icon-theme; do
  grep -q "$p" <<<"$depends" || fail "the package does not depend on $p"
done
# Each package is named once.
dupes="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort | uniq -d)"
[ -z "$dupes" ] || fail "the package names a dependency twice: $dupes"
grep -q '/pictures.txt$' <<<"$contents" && fail "the picture tool's list is installed with the help"
# lintian's overrides would hide what it finds; the package needs none.
grep -q '/lintian/overrides/' <<<"$contents" && fail "the package carries lintian overrides"
# The C and C++ run-time libraries with the versions the binaries need.
grep -Eq 'libc6 \(>= [0-9.]+\)' <<<"$depends" || fail "libc6 is not a versioned dependency: $depends"
grep -Eq 'libstdc\+\+6 \(>= [0-9.]+\)' <<<"$depends" || fail "libstdc++6 is not a versioned dependency: $depends"
dpkg-deb -x "$deb" "$WORK/root"
for f in "$WORK"/root/usr/bin/* "$WORK"/root/usr/lib/galvora/*.so; do
  if readelf -S "$f" | grep -q '\.symtab'; then fail "$f is not stripped"; fi
  readelf -d "$f" | grep -q 'BIND_NOW' || fail "$f is not bound at start (bind-now)"
  readelf -l "$f" | grep -q 'GNU_RELRO' || fail "$f has no RELRO segment"
done
echo "$(basename "$deb"): $(grep -c . <<<"$contents") entries"
