#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The keyboard as a paddle, in the real program's real window under Xvfb,
# keys pressed through the X server with xdotool and the sound read back
# from SDL's disk driver, on the decoder tab:
#  - at 20 WPM, Left Ctrl held 1 s gives dots only, each exactly one unit
#    (2,646 samples) and two units after the one before, and Right Ctrl held
#    1 s dashes only (7,938 samples, four units apart);
#  - at 10 WPM (the program started again), PARIS keyed with the two Control
#    keys decodes as PARIS (read with the Copy button from the clipboard).
#
# keyboard_window_test.sh --program KESTRUN --probe RAW_AUDIO_PROBE --out DIR
# Exit 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool, xclip or python3 here).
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

for tool in Xvfb xdotool xclip python3; do
    if ! command -v $tool >/dev/null; then
        echo "SKIP: $tool is missing (scripts/install-deps.sh --test installs it)"
        exit 77
    fi
done

# The window is 1280x820 at 0,0 (no window manager); the centre of the
# decoder tab's Copy button, as measured on a screenshot.
readonly COPY_BUTTON="386 736"

rm -rf "$out"
mkdir -p "$out/config/kestrun" "$out/data" "$out/runtime"
chmod 700 "$out/runtime"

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

wait_until() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
pids+=($!)
wait_until 30 test -s "$out/display" || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
export DISPLAY=:$(head -n1 "$out/display")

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
alive() { kill -0 "$program" 2>/dev/null || fail "the program ended early: $(cat "$out/program.log")"; }
window_id() { xdotool search --onlyvisible --name '^Kestrun$' 2>/dev/null | head -n1; }
window_shown() { alive; [ -n "$(window_id)" ]; }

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

# Holds one Control key for a second; every tone made must be `length`
# samples and `period` samples after the one before, within one sample.
held_key() {
    local key=$1 length=$2 period=$3 least=$4 most=$5 from count=0 previous=""
    from=$(($(size) / 2))
    keys "down:$key" sleep:1 "up:$key"
    wait_until 30 settled "$from" || fail "$key: no sound came"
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
        fail "$key: $count tones in a second: $(cat "$out/$key.txt")"
    echo "$key held 1 s: $count tones of $length samples, $period apart"
}

start_program 20
held_key Control_L 2646 5292 7 10
held_key Control_R 7938 10584 3 5
stop_program

# PARIS at 10 WPM (a unit of 120 ms), keyed as a hand keys a basic keyer:
# each element's paddle is held from 120 ms before the moment the keyer may
# start it to 120 ms after (the first of a letter from its very press), so a
# press seen up to a unit early or late on the window's thread still keys
# the same; 600 ms of silence part the letters, as far from the 3 units that
# end a letter as from the 7 of a word space. A machine so loaded that its
# window's thread sees a key event later than that may still miss: PARIS
# gets three tries, each ending in a word space.
readonly UNIT_MS=120
paris_steps() {
    local events=() at=0 letter i key units now=0 ms action
    for letter in .--. .- .-. .. ...; do
        for ((i = 0; i < ${#letter}; i++)); do
            if [ "${letter:i:1}" = . ]; then key=Control_L units=1; else key=Control_R units=3; fi
            if [ "$i" -eq 0 ]; then
                events+=("$at down $key")
            else
                events+=("$((at - UNIT_MS)) down $key")
            fi
            events+=("$((at + UNIT_MS)) up $key")
            at=$((at + UNIT_MS * (units + 1)))
        done
        at=$((at - UNIT_MS + 5 * UNIT_MS))
    done
    while read -r ms action key; do
        if [ "$ms" -gt "$now" ]; then
            printf 'sleep:%d.%03d\n' $(((ms - now) / 1000)) $(((ms - now) % 1000))
        fi
        now=$ms
        echo "$action:$key"
    done < <(printf '%s\n' "${events[@]}" | sort -s -n -k1,1)
}
start_program 10
mapfile -t steps < <(paris_steps)
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
last_word() { clipboard | tr -s '[:space:]' '\n' | grep -v '^$' | tail -n1; }
keyed_paris() { alive; [ "$(last_word)" = PARIS ]; }
for try in 1 2 3; do
    from=$(($(size) / 2))
    keys "${steps[@]}"
    wait_until 30 settled "$from" || fail "PARIS: no sound came"
    sleep 1.5 # the word space after the last letter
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
