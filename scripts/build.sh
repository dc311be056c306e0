#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds Kestrun into build/ (or the folder given as $1);
# further arguments go to CMake. KESTRUN_PRESET picks the configure preset
# (CMakePresets.json; default "normal"), KESTRUN_TARGETS limits what is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
"$root/scripts/configure.sh" "${KESTRUN_PRESET:-normal}" "$build" "$@"
targets=()
for target in ${KESTRUN_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
