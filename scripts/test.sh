#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs every test headless (ctest); then
# the suite under the sanitizers and a short run of every fuzz target
# (scripts/sanitize.sh, which also runs on its own). Each stage prints its
# time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
elapsed() {
  echo "== $1: $((SECONDS - $2)) s"
}

start=$SECONDS
"$root/scripts/install-deps.sh" --test
elapsed "packages" "$start"

start=$SECONDS
KESTRUN_PRESET=strict "$root/scripts/build.sh" "$root/build"
elapsed "build" "$start"

# Most end-to-end tests spend their time waiting on real timers (a dead link
# is found after 30 s), so the suite runs two tests a core; the few long ones
# carry a COST that starts them first. KESTRUN_TEST_JOBS sets another number.
export KESTRUN_TEST_JOBS=${KESTRUN_TEST_JOBS:-$((2 * $(nproc)))}
start=$SECONDS
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$root/build" --output-on-failure -j"$KESTRUN_TEST_JOBS" --timeout 300
elapsed "suite" "$start"

"$root/scripts/sanitize.sh"
