#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on the small screens of common laptops, 1366x768 and 1280x720,
# and on a desktop's 1920x1080, each in an Xvfb of that size:
# window_fit_test checks that every tab's controls and the status bar lie on
# the screen, and the real program, started there, opens within it (at
# 1280x820 where that fits). Screenshots of each tab are left in the output
# folder.
#
# window_fit_test.sh --check WINDOW_FIT_TEST --program KESTRUN --out DIR
# Exit 0 passed, 1 failed, 77 skipped (no Xvfb here).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

while [ $# -gt 0 ]; do
    case "$1" in
        --check) check=$2 ;;
        --program) program_path=$2 ;;
        --out) out=$2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
    shift 2
done
: "${check:?--check}" "${program_path:?--program}" "${out:?--out}"

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is missing (scripts/install-deps.sh --test installs it)"
    exit 77
fi
command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing" >&2; exit 1; }

# shellcheck source=../support/x_session.sh
source "$here/../support/x_session.sh"

for size in 1366x768 1280x720 1920x1080; do
    out_root=$out
    out=$out_root/$size
    rm -rf "$out"
    mkdir -p "$out/config/kestrun" "$out/data" "$out/runtime" "$out/shots"
    chmod 700 "$out/runtime"
    start_xvfb "$size"

    env QT_QPA_PLATFORM=xcb KESTRUN_SCREEN="$size" KESTRUN_SHOTS="$out/shots" \
        XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" XDG_RUNTIME_DIR="$out/runtime" \
        "$check" >"$out/check.log" 2>&1 || fail "$size: $(cat "$out/check.log")"
    grep -q "Totals: .* 0 failed, 0 skipped" "$out/check.log" ||
        fail "$size: the check did not run: $(cat "$out/check.log")"

    # The real program, as started from the menu: its window within the screen.
    printf '[General]\nchat_server_url=wss://127.0.0.1:9/\n' >"$out/config/kestrun/Quorvel.conf"
    env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
        XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" XDG_RUNTIME_DIR="$out/runtime" \
        "$program_path" >"$out/program.log" 2>&1 &
    program=$!
    pids+=("$program")
    wait_until 60 window_shown || fail "$size: no window: $(cat "$out/program.log")"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
    width=${size%x*}
    height=${size#*x}
    # shellcheck disable=SC2153 # X, Y, WIDTH and HEIGHT come from xdotool
    if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt "$width" ] ||
        [ $((Y + HEIGHT)) -gt "$height" ]; then
        fail "$size: the program's window is ${WIDTH}x${HEIGHT} at $X,$Y"
    fi
    if [ "$width" -ge 1280 ] && [ "$height" -ge 820 ] && [ "${WIDTH}x${HEIGHT}" != 1280x820 ]; then
        fail "$size: the program's window is ${WIDTH}x${HEIGHT}, not 1280x820"
    fi
    import -window root "$out/screen.png" 2>/dev/null || true
    echo "$size: every tab fits; the program opened at ${WIDTH}x${HEIGHT}+$X+$Y"
    kill "$program"
    wait "$program" 2>/dev/null || true
    stop_xvfb
    out=$out_root
done
