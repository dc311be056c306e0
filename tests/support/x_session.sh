# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that run the real program's window under Xvfb: the
# processes they start (ended on exit), failing, waiting, Xvfb itself and
# finding the window. The sourcing script sets $out (its working folder) and,
# once the program runs, $program (its process id, output in
# $out/program.log).

# The window is 1280x820 at 0,0 (no window manager); the centre of the
# decoder tab's Copy button, as measured on a screenshot.
readonly COPY_BUTTON="386 736"

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Polls a command every 0.2 s until it succeeds or the seconds run out.
wait_until() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}

# Starts Xvfb with a screen of the size given (1280x1024 if none), which
# picks a free display itself and writes its number once it accepts clients,
# and points DISPLAY at it. Without -noreset the server starts itself over
# each time its last client leaves, and a client that connects in that moment
# is refused: the window check ends, then the program finds no display.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset 3>"$out/display" \
        >"$out/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    wait_until 30 test -s "$out/display" || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
    export DISPLAY=:$(head -n1 "$out/display")
}

# Ends the Xvfb that start_xvfb started last.
stop_xvfb() {
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
}

alive() { kill -0 "$program" 2>/dev/null || fail "the program ended early: $(cat "$out/program.log")"; }
window_id() { xdotool search --onlyvisible --name '^Kestrun$' 2>/dev/null | head -n1; }
window_shown() { alive; [ -n "$(window_id)" ]; }
