#!/usr/bin/env bash
# Builds the Debian package from the build folder with CPack and checks
# its contents against the install layout and its run-time dependencies.
#   DebianPackageTest.sh <build folder>
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/galvora-deb-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK" >/dev/null
debs=("$WORK"/galvora_*.deb)
[ -e "${debs[0]}" ] || fail "no package was made"
deb="${debs[0]}"
contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|')"
for f in /usr/bin/galvora /usr/bin/galvora-sim /usr/bin/galvora-try \
         /usr/lib/galvora/libgalvoracontrol.so /usr/lib/galvora/libgalvorasupport.so \
         /usr/lib/galvora/libkestrova.so /usr/lib/galvora/libpolvenn.so \
         /usr/share/galvora/help/index.html /usr/share/galvora/Kestrova.set /usr/share/galvora/Polvenn.set \
         /usr/share/galvora/TIPOFDAY.TXT /usr/share/applications/galvora.desktop \
         /usr/share/icons/hicolor/scalable/apps/galvora.svg; do
  grep -qx "$f" <<<"$contents" || fail "$f is not in the package"
done
if grep -E '^/usr/(include|lib/[^g])|\.a$|/tests?/' <<<"$contents"; then fail "the package holds files of the build"; fi
[ "$(dpkg-deb -f "$deb" Package)" = galvora ] || fail "the package is not named galvora"
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libqt6widgets6 libqt6charts6 libqt6svg6 adwaita-icon-theme; do
  grep -q "$p" <<<"$depends" || fail "the package does not depend on $p"
done
echo "$(basename "$deb"): $(grep -c . <<<"$contents") entries"
