#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless (ctest).
# The sanitizer builds and the fuzz targets run with scripts/sanitize.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
"$root/scripts/build.sh" "$root/build" -DKESTRUN_WERROR=ON
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$root/build" --output-on-failure -j2 --timeout 300
