#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The suite under the sanitizers, and a short run of every fuzz target, each
# in a build folder of its own:
#   build-asan  the whole suite under AddressSanitizer (leaks included) and
#               UndefinedBehaviorSanitizer, built with clang;
#   build-tsan  the tests that run the network thread or the sound threads
#               (ctest label "threads") under ThreadSanitizer, built with gcc;
#   build-fuzz  a short run of every libFuzzer target (scripts/fuzz.sh).
# The sanitizer options and suppressions come with the tests themselves
# (tests/CMakeLists.txt, tests/sanitizers/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
# Two tests a core, as in scripts/test.sh: most of them wait on timers.
jobs=${KESTRUN_TEST_JOBS:-$((2 * $(nproc)))}

# The builds' settings are the presets asan, tsan and fuzz of
# CMakePresets.json: sanitized code needs no optimisation beyond -O1 to run
# at a fair speed, and line tables are all a report needs. What no test runs
# (the benchmarks, the screenshot maker) is left out.
sanitizer_build() {
  local preset=$1
  shift
  "$root/scripts/configure.sh" "$preset" "$root/build-$preset" -DKESTRUN_BUILD_BENCHMARKS=OFF "$@"
}

elapsed() {
  echo "== $1: $((SECONDS - $2)) s"
}

start=$SECONDS
sanitizer_build asan
cmake --build "$root/build-asan" -j2
ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
elapsed "ASan + UBSan build and whole suite" "$start"

start=$SECONDS
sanitizer_build tsan
mapfile -t threaded < <(ctest --test-dir "$root/build-tsan" -N -L threads |
  sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build "$root/build-tsan" -j2 --target "${threaded[@]}"
ctest --test-dir "$root/build-tsan" --output-on-failure -j"$jobs" -L threads
elapsed "TSan build and ${#threaded[@]} thread tests" "$start"

start=$SECONDS
sanitizer_build fuzz
cmake --build "$root/build-fuzz" -j2 --target fuzzers
"$root/scripts/fuzz.sh" "$root/build-fuzz" -runs=100000 -max_total_time=60
elapsed "fuzz targets, up to 100,000 runs or 60 s each" "$start"
