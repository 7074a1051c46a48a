#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: returns at once when everything is present.
set -euo pipefail

# Qt Charts' CMake package needs Qt OpenGL's (libqt6opengl6-dev); Qt Svg
# exports graphs; the windows take their pictures from the icon theme;
# the program watches its display's connection through libxcb;
# dpkg-dev and lintian build and check the Debian package;
# desktop-file-utils checks its desktop entry.
PACKAGES=(
  gcc g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libgl-dev libxcb1-dev
  adwaita-icon-theme
  libgtest-dev libgmock-dev libbenchmark-dev libmodbus-dev
  fonts-dejavu-core xvfb xauth xdg-utils
  dpkg-dev lintian desktop-file-utils
)

# One query for all packages; a package dpkg does not know is missing.
# dpkg-query fails when it knows one of them not at all (a fresh machine):
# that must not end the script before it installs them.
installed="$( { dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true; } | awk '/ install ok installed$/ {print $1}')"
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing and there is no sudo to install them: ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
