#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every libFuzzer target of a build made with -DKESTRUN_FUZZ=ON, starting
# from the seed corpus in tests/fuzz/corpus/<target>/.
#   scripts/fuzz.sh BUILD_DIR [libFuzzer options...]   e.g. -runs=20000
# FUZZ_TARGETS picks some of the targets (default: all), FUZZ_OUT the folder
# for their output (default: BUILD_DIR/fuzz-out). New inputs go to a scratch
# folder there (the seed corpus stays as committed); a crash leaves its input
# and the log in FUZZ_OUT/<target>/ and fails the run.
# Long runs: a build configured with -DKESTRUN_FUZZ_SANITIZERS=leak,undefined
# -DCMAKE_CXX_FLAGS=-fsanitize-trap=undefined drops ASan's checks of every
# access (and its shadow memory) but still stops on a crash, a leak, undefined
# behaviour (as a trap) or a broken invariant; give LSAN_OPTIONS yourself then.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
shift
targets=${FUZZ_TARGETS:-chat_frame language_file stored_settings chat_rooms export_text}
out_root=${FUZZ_OUT:-$build/fuzz-out}
asan_options=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_target() {
  local target=$1 extra_asan=$2
  shift 2
  [[ " $targets " == *" $target "* ]] || return 0
  local out=$out_root/$target
  rm -rf "$out"
  mkdir -p "$out/new"
  # The targets' own scratch files (the settings files), in memory if possible.
  local scratch
  scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
  echo "== fuzz_$target $*"
  TMPDIR=$scratch ASAN_OPTIONS=$asan_options$extra_asan "$build/bin/fuzz_$target" "$out/new" \
    "$root/tests/fuzz/corpus/$target" -artifact_prefix="$out/" -print_final_stats=1 "$@" \
    2>"$out/log" || {
    rm -rf "$scratch"
    tail -n 60 "$out/log"
    echo "fuzz_$target failed: input and log in $out" >&2
    exit 1
  }
  rm -rf "$scratch"
  grep -E "^(Done |stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb))" "$out/log" || true
}

# The targets run two at a time, one a core (each is single-threaded and
# stops at its own run or time limit, so the runs are what they would be one
# after another); each one's lines are printed together once it is done.
pending=()
finish_oldest() {
  local pid=${pending[0]%%:*} summary=${pending[0]#*:} status=0
  wait "$pid" || status=$?
  cat "$summary"
  rm -f "$summary"
  pending=("${pending[@]:1}")
  [ "$status" -eq 0 ] || { kill "${pending[@]%%:*}" 2>/dev/null || true; exit "$status"; }
}
start_target() {
  [ ${#pending[@]} -lt 2 ] || finish_oldest
  local summary
  summary=$(mktemp)
  run_target "$@" >"$summary" 2>&1 &
  pending+=("$!:$summary")
}

start_target chat_frame "" "$@"
start_target language_file "" "$@"
# A settings file may hold "@Variant(...)" values, which Qt decodes with
# QDataStream; a list there starts with a 32-bit count that Qt reserves room
# for before it reads a single element (up to 4 G elements, 128 GiB). The C
# library refuses such a request, or hands out address space that is never
# touched, and Qt goes on without the room and stops at the end of the data.
# ASan would instead fail hard (and mapping and poisoning such blocks only
# to free them at once made this target ten times slower), so here requests
# beyond 64 MiB get a null pointer as from the C library; the RSS limit still
# catches memory that is really used. Settings files are small: inputs up to
# 1 KiB hold a whole store. The allocation-heavy reading of Qt spent half its
# time in ASan's filling of fresh blocks and recording of deep stacks: blocks
# are left unfilled (ASan does not look for uninitialised reads anyway) and
# stacks are kept 10 frames deep.
start_target stored_settings \
  ":allocator_may_return_null=1:max_allocation_size_mb=64:max_malloc_fill_size=0:malloc_context_size=10" \
  -max_len=1024 "$@"
# The server's rooms, driven by scripts of client events; frames at the size
# limit are made by the target itself, so scripts stay short. Every event
# allocates a little (frames, counts, what the members are sent), so, as
# above, blocks are left unfilled and stacks kept 10 frames deep. Freed
# blocks are held back 16 MiB deep rather than 256: a block used after it
# is freed is used within the same script, and recycling the deep queue
# took more time than the scripts and held the memory of a long run at
# a gigabyte and rising.
start_target chat_rooms ":max_malloc_fill_size=0:malloc_context_size=10:quarantine_size_mb=16" \
  -max_len=4096 "$@"
# The export's texts: a book is long, but what the reader does to a word or
# a line it does to every one, so 4 KiB inputs find what megabytes would.
start_target export_text "" -max_len=4096 "$@"
while [ ${#pending[@]} -gt 0 ]; do
  finish_oldest
done
