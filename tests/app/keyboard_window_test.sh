#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The keyboard as a paddle, in the real program's real window under Xvfb,
# keys pressed through the X server (XTEST) and the sound read back from
# SDL's disk driver, on the decoder tab:
#  - at 20 WPM, Left Ctrl held for a second gives dots only, each exactly one
#    unit (2,646 samples) and two units after the one before, and Right Ctrl
#    dashes only (7,938 samples, four units apart);
#  - at 5 WPM (the program started again), PARIS keyed with the two Control
#    keys decodes as PARIS (read with the Copy button from the clipboard).
# What is checked is what the program made of the keys, not when the keys
# came: on a loaded machine a key event may reach the window late, so the
# script keys slowly, leaves every press a wide margin and counts the dots
# of a held key loosely.
#
# keyboard_window_test.sh --program KESTRUN --probe RAW_AUDIO_PROBE --out DIR
# Exit 0 passed, 1 failed, 77 skipped (no Xvfb here: scripts/install-deps.sh
# --test installs it and the rest).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

while [ $# -gt 0 ]; do
    case "$1" in
        --program) program_path=$2 ;;
        --probe) probe=$2 ;;
        --out) out=$2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
    shift 2
done
: "${program_path:?--program}" "${probe:?--probe}" "${out:?--out}"

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is missing (scripts/install-deps.sh --test installs it)"
    exit 77
fi
for tool in xdotool xclip python3; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh --test)" >&2; exit 1; }
done

# shellcheck source=../support/x_session.sh
source "$here/../support/x_session.sh"

rm -rf "$out"
mkdir -p "$out/config/kestrun" "$out/data" "$out/runtime"
chmod 700 "$out/runtime"

start_xvfb

speakers=$out/speakers.raw
program=""
# Starts the program at the speed given, waits for its window and gives it
# the focus (no window manager does), the pointer resting inside.
start_program() {
    printf '[General]\nwpm=%s\nchat_server_url=wss://127.0.0.1:9/\n' "$1" \
        >"$out/config/kestrun/Quorvel.conf"
    rm -f "$speakers"
    env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$speakers" \
        XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" XDG_RUNTIME_DIR="$out/runtime" \
        "$program_path" >>"$out/program.log" 2>&1 &
    program=$!
    pids+=($program)
    wait_until 60 window_shown || fail "no Kestrun window"
    xdotool mousemove 640 400
    xdotool windowfocus --sync "$(window_id)"
    sleep 1
}
stop_program() {
    local code=0
    kill -TERM "$program"
    wait "$program" || code=$?
    [ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
}

size() { stat -c %s "$speakers" 2>/dev/null || echo 0; }
sounds_from() { "$probe" "$speakers" "$1"; }
# Waits until the sound written has gone on past the last tone by 0.5 s.
settled() {
    local from=$1 last at samples
    alive
    last=$(sounds_from "$from" | tail -n1)
    [ -n "$last" ] || return 1
    read -r at samples _ <<<"$last"
    [ $(($(size) / 2)) -gt $((at + samples + 22050)) ]
}
# The keys are pressed exactly as named (see xtest_keys.py), not by xdotool.
keys() { python3 "$here/xtest_keys.py" "$@"; }

# Holds one Control key for a second: every tone made must be `length`
# samples and `period` samples after the one before, within one sample (the
# keying's own timing, whenever the key events came); how many tones is
# checked loosely, as a release may reach a loaded window late.
held_key() {
    local key=$1 length=$2 period=$3 least=$4 most=$5 from count=0 previous=""
    from=$(($(size) / 2))
    keys "down:$key" sleep:1 "up:$key"
    wait_until 60 settled "$from" || fail "$key: no sound came"
    sounds_from "$from" >"$out/$key.txt"
    while read -r start tone _; do
        [ $((tone - length)) -ge -1 ] && [ $((tone - length)) -le 1 ] ||
            fail "$key: a tone of $tone samples, not $length: $(cat "$out/$key.txt")"
        if [ -n "$previous" ]; then
            [ $((start - previous - period)) -ge -1 ] && [ $((start - previous - period)) -le 1 ] ||
                fail "$key: onsets $((start - previous)) samples apart, not $period"
        fi
        previous=$start
        count=$((count + 1))
    done <"$out/$key.txt"
    [ $count -ge "$least" ] && [ $count -le "$most" ] ||
        fail "$key: $count tones for a second's hold: $(cat "$out/$key.txt")"
    echo "$key held 1 s: $count tones of $length samples, $period apart"
}

start_program 20
held_key Control_L 2646 5292 4 30
held_key Control_R 7938 10584 2 12
stop_program

# PARIS at 5 WPM (a unit of 240 ms), each element a tap: its key is pressed
# when the keyer is free (the element starts as the press comes) and let go
# one unit later, long before the keyer looks again; the next press comes
# two units after the element ended, in the middle of what keeps a letter
# together (one to three units), and a letter's first press five units after
# the letter before ended (three to seven). So any key event may come up to
# a unit late or early against the one before and PARIS still keys the same.
# A machine so loaded that its window sees a key event later than that may
# still miss: PARIS gets three tries, each ending in a word space.
readonly UNIT_MS=240
paris_steps() {
    local letter i key units gap previous_units=0 first=1
    for letter in .--. .- .-. .. ...; do
        for ((i = 0; i < ${#letter}; i++)); do
            if [ "${letter:i:1}" = . ]; then key=Control_L units=1; else key=Control_R units=3; fi
            if [ $first -eq 0 ]; then
                # Two units after the element before ended, or five after a letter.
                if [ "$i" -eq 0 ]; then gap=5; else gap=2; fi
                printf 'sleep:%s\n' "$(ms_to_s $(((previous_units - 1 + gap) * UNIT_MS)))"
            fi
            first=0
            echo "down:$key"
            printf 'sleep:%s\n' "$(ms_to_s $UNIT_MS)"
            echo "up:$key"
            previous_units=$units
        done
    done
}
ms_to_s() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }
start_program 5
mapfile -t steps < <(paris_steps)
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
last_word() { clipboard | tr -s '[:space:]' '\n' | grep -v '^$' | tail -n1; }
keyed_paris() { alive; [ "$(last_word)" = PARIS ]; }
for try in 1 2 3; do
    from=$(($(size) / 2))
    keys "${steps[@]}"
    wait_until 60 settled "$from" || fail "PARIS: no sound came"
    sleep 2 # the word space after the last letter (7 units)
    xdotool mousemove $COPY_BUTTON click 1
    if wait_until 5 keyed_paris; then
        echo "PARIS keyed with the Control keys decodes (try $try): $(clipboard)"
        break
    fi
    echo "try $try decoded '$(clipboard)' ($(sounds_from "$from" | wc -l) sounds)"
    [ "$try" -lt 3 ] || fail "PARIS did not decode in three tries"
done

stop_program
echo "PASS"
