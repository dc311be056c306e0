#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures a build folder from a preset of CMakePresets.json:
#   scripts/configure.sh PRESET BUILD_DIR [cmake arguments...]
# The presets use Ninja. A folder first configured with another generator
# (older checkouts used Makefiles) is cleared of its cache first, since CMake
# refuses to change the generator of a configured folder; its sources and
# the programs already built there are left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:?preset}
build=${2:?build folder}
shift 2
cache=$build/CMakeCache.txt
if [ -f "$cache" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache"; then
  echo "$build was configured with another generator: reconfiguring it for Ninja" >&2
  rm -rf "$cache" "$build/CMakeFiles"
fi
cmake -S "$root" --preset "$preset" -B "$build" "$@" >/dev/null
