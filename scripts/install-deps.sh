#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages needed to build, run and test Kestrun.
# Fast when everything is already there: it only calls apt-get when a package is missing.
set -euo pipefail
# qt6-charts-dev needs libqt6opengl6-dev for its CMake files but does not pull it in.
# ninja-build and lld: the builds use Ninja and link with lld (a build
# without lld links with the default linker, only slower). libsndfile1-dev:
# the export to audio files (Debian 12's 1.2 writes MP3 through LAME).
packages=(
  build-essential cmake ninja-build lld pkg-config
  qt6-base-dev qt6-websockets-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite
  libhidapi-dev libsdl2-dev libsdl2-mixer-dev libnats-dev libsndfile1-dev
  openssl xvfb xauth
)
if [ "${1:-}" = "--test" ]; then
  # dpkg-dev and file: CPack's Debian package; xdotool, xclip, desktop-file-utils:
  # the package's end-to-end run under Xvfb. lintian, appstream, groff-base
  # and systemd: the packages' checks (lintian, the software-centre data,
  # the manual pages, the server's unit and its sandbox rating).
  # nats-server: the chat server's cluster tests start a NATS cluster.
  # clang-format and clang-tidy: the layout and lint checks of the C++ files.
  # python3, libx11-6 and libxtst6: the keyboard test presses keys through XTEST.
  packages+=(nats-server clang clang-format clang-tidy libclang-rt-14-dev imagemagick dpkg-dev file xdotool xclip desktop-file-utils
             lintian appstream groff-base systemd python3 libx11-6 libxtst6)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
