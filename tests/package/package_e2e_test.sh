#!/usr/bin/env bash
# End-to-end test of the Debian package, as an operator gets it:
#  1. build the package with CPack, check its control data and contents, and
#     that apt (simulating) would install it here;
#  2. unpack it into a scratch root (nothing on this machine changes) and run
#     its maintainer scripts against a stand-in udevadm;
#  3. start the unpacked launcher under Xvfb from an unrelated folder, with
#     the paddle simulated at the hidapi boundary and the speakers replaced
#     by SDL's disk driver, the chat pointed at the unpacked chat server:
#     key E and T on the decoder tab, visit every tab, start the game, and
#     check the decoded text, the two sidetones, the spoken clip, the chat
#     connection, and that SIGTERM ends the program with exit code 0.
# Everything is kept in <build>/package_e2e for a look afterwards, with one
# screenshot per tab in <build>/package_e2e/screenshots.
#
# package_e2e_test.sh --build DIR --source DIR --version X.Y.Z \
#                     --fake-hidapi LIB --probe PROGRAM
# Exit 0 passed, 1 failed, 77 skipped (no Xvfb: the package checks still ran).
set -euo pipefail

while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2 ;;
        --source) source=$2 ;;
        --version) version=$2 ;;
        --fake-hidapi) fake_hidapi=$2 ;;
        --probe) probe=$2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
    shift 2
done
: "${build:?--build}" "${source:?--source}" "${version:?--version}"
: "${fake_hidapi:?--fake-hidapi}" "${probe:?--probe}"

out=$build/package_e2e
shots=$out/screenshots
root=$out/root          # the package unpacked: $root/usr/...
rm -rf "$out"
mkdir -p "$out" "$shots" "$root"

# The window is 1280x820 at 0,0 (no window manager); these are the centres
# of the buttons clicked, as measured on the screenshots.
readonly COPY_BUTTON="386 736"
readonly START_BUTTON="421 736"
readonly TAB_BAR="600x40+0+0" # the strip whose highlight shows the current tab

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
step() { echo "== $*"; }

# Polls a command every 0.2 s until it succeeds or the seconds run out.
wait_until() {
    local seconds=$1
    shift
    local tries=$((seconds * 5))
    while [ "$tries" -gt 0 ]; do
        "$@" && return 0
        sleep 0.2
        tries=$((tries - 1))
    done
    return 1
}

# --- the package -----------------------------------------------------------

step "building the package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/deb" >"$out/cpack.log" 2>&1 \
    || { cat "$out/cpack.log"; fail "cpack failed"; }
debs=("$out"/deb/kestrun_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one kestrun_${version}_*.deb in $out/deb"
deb=${debs[0]}
echo "$deb"

step "control data"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrun ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = hamradio ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for lib in libqt6widgets6 libqt6network6 libqt6websockets6 libhidapi-hidraw0 \
    libsdl2-2.0-0 libsdl2-mixer-2.0-0 qt6-qpa-plugins; do
    [[ ", $depends," =~ ,\ $lib[\ ,] ]] || fail "Depends lacks $lib: $depends"
done

# apt, asked to simulate, must find every dependency satisfied or installable.
apt-get -s install "$deb" >"$out/apt-simulate.txt" 2>&1 || { cat "$out/apt-simulate.txt"; fail "apt cannot install it"; }
grep -q '^Inst kestrun ' "$out/apt-simulate.txt" || fail "apt would not install kestrun: $(cat "$out/apt-simulate.txt")"

step "contents"
# Every regular file and link outside the clip folders, exactly: nothing from
# the build tree (tests, the stand-in hidapi) and no certificate or key.
dpkg-deb -c "$deb" >"$out/contents.txt"
awk '$1 !~ /^d/ {print $6}' "$out/contents.txt" | grep -v '^\./usr/share/kestrun/audios_morse_' \
    | sort >"$out/files.txt"
cat >"$out/expected_files.txt" <<'EOF'
./usr/bin/kestrun
./usr/bin/kestrun-chat-server
./usr/lib/kestrun/kestrun
./usr/lib/kestrun/kestrun-chat-server
./usr/lib/kestrun/languages/en.json
./usr/lib/kestrun/languages/pt.json
./usr/lib/udev/rules.d/70-kestrun-paddle.rules
./usr/share/applications/kestrun.desktop
./usr/share/icons/hicolor/scalable/apps/kestrun.svg
EOF
diff -u "$out/expected_files.txt" "$out/files.txt" || fail "package files differ (- expected, + packaged)"
for program in usr/bin/kestrun usr/bin/kestrun-chat-server usr/lib/kestrun/kestrun \
    usr/lib/kestrun/kestrun-chat-server; do
    grep -Eq "^-rwxr-xr-x root/root .* \./$program\$" "$out/contents.txt" \
        || fail "$program is not an executable owned by root"
done
for clips in audios_morse_en audios_morse_pt; do
    diff <(cd "$source/$clips" && ls) \
        <(awk '$1 ~ /^-/ {print $6}' "$out/contents.txt" | grep "^\./usr/share/kestrun/$clips/" \
            | sed 's|.*/||' | sort) \
        || fail "$clips differs from the source folder"
done

step "unpacking into $root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$out/control"

rule=$root/usr/lib/udev/rules.d/70-kestrun-paddle.rules
[ "$(grep -v -e '^#' -e '^$' "$rule")" = \
    'KERNEL=="hidraw*", ATTRS{idVendor}=="0483", ATTRS{idProduct}=="5750", TAG+="uaccess"' ] \
    || fail "udev rule: $(cat "$rule")"

desktop=$root/usr/share/applications/kestrun.desktop
for line in Type=Application Name=Kestrun Exec=kestrun Path=/usr/share/kestrun Icon=kestrun \
    'Categories=HamRadio;Education;'; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" >"$out/desktop-validate.txt" 2>&1 || true
    ! grep -v ': hint: ' "$out/desktop-validate.txt" || fail "desktop entry does not validate"
fi
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/kestrun.svg" || fail "icon is not an SVG"

step "maintainer scripts with a stand-in udevadm"
# udevadm is replaced by a script that logs its arguments and exits with the
# code asked for; the maintainer scripts must carry on when udev is absent
# or refuses (containers, chroots).
stubs=$out/stubs
mkdir -p "$stubs/ok" "$stubs/refuses" "$stubs/absent"
for kind in ok refuses; do
    code=0
    [ $kind = refuses ] && code=1
    printf '#!/bin/sh\necho "$*" >>"%s/udevadm.log"\nexit %d\n' "$stubs/$kind" $code >"$stubs/$kind/udevadm"
    chmod +x "$stubs/$kind/udevadm"
done
run_maintainer() { # script, stub kind, argument
    rm -f "$stubs/$2/udevadm.log"
    PATH="$stubs/$2" /bin/sh "$out/control/$1" "$3" || fail "$1 $3 with udevadm $2 exited $?"
    cat "$stubs/$2/udevadm.log" 2>/dev/null || true
}
[ "$(run_maintainer postinst ok configure)" = $'control --reload-rules\ntrigger --subsystem-match=hidraw' ] \
    || fail "postinst did not reload the rules and trigger hidraw"
[ "$(run_maintainer postinst refuses configure)" = 'control --reload-rules' ] \
    || fail "postinst went on after udev refused"
[ -z "$(run_maintainer postinst absent configure)" ] || fail "postinst without udevadm"
[ "$(run_maintainer postrm ok remove)" = 'control --reload-rules' ] || fail "postrm did not reload the rules"
[ -z "$(run_maintainer postrm refuses upgrade)" ] || fail "postrm touched udev on upgrade"
run_maintainer postrm refuses purge >/dev/null
for script in postinst postrm; do
    [ "$(stat -c %a "$out/control/$script")" = 755 ] || fail "$script is not mode 755"
done

# --- the unpacked program ----------------------------------------------------

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is missing (scripts/install-deps.sh --test installs it); the package checks passed."
    exit 77
fi
for tool in xdotool xclip import; do
    command -v $tool >/dev/null || fail "$tool is missing: run scripts/install-deps.sh --test"
done

step "starting Xvfb"
# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
pids+=($!)
wait_until 30 test -s "$out/display" || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
export DISPLAY=:$(head -n1 "$out/display")
echo "DISPLAY=$DISPLAY"

step "starting the unpacked chat server"
"$source/scripts/make_cert.sh" "$out/cert" >/dev/null
"$root/usr/bin/kestrun-chat-server" --port 0 --cert "$out/cert/kestrun-chat-cert.pem" \
    --key "$out/cert/kestrun-chat-key.pem" >"$out/server.log" 2>&1 &
pids+=($!)
wait_until 30 grep -q 'listening on' "$out/server.log" || fail "chat server: $(cat "$out/server.log")"
port=$(sed -n 's|.*listening on wss://.*:\([0-9][0-9]*\)/.*|\1|p' "$out/server.log" | head -n1)
echo "chat server on port $port"

step "starting the unpacked program"
# The operator's settings: the chat server above, trusted through its own
# certificate (the package ships none).
mkdir -p "$out/config/kestrun" "$out/runtime" "$out/elsewhere"
chmod 700 "$out/runtime"
cat >"$out/config/kestrun/Quorvel.conf" <<EOF
[General]
chat_server_url=wss://127.0.0.1:$port/
chat_ca_file=$out/cert/kestrun-chat-ca.pem
EOF
# Plugged at once; a dot tapped at 3.0 s and a dash at 3.4 s (20 WPM: E, T).
# Reports queue like the kernel's, so a slow start delays them, never drops them.
printf '0 plug\n3000 1 0\n3030 0 0\n3400 0 1\n3430 0 0\n' >"$out/paddle.txt"
speakers=$out/speakers.raw
# Started from an empty folder: the launcher must find the clips itself.
(
    cd "$out/elsewhere"
    exec env QT_QPA_PLATFORM=xcb LD_PRELOAD="$fake_hidapi" FAKE_HIDAPI_SCRIPT="$out/paddle.txt" \
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$speakers" \
        XDG_CONFIG_HOME="$out/config" XDG_RUNTIME_DIR="$out/runtime" \
        "$root/usr/bin/kestrun"
) >"$out/program.log" 2>&1 &
program=$!
pids+=($program)

alive() { kill -0 "$program" 2>/dev/null || fail "the program ended early: $(cat "$out/program.log")"; }
window_shown() { alive; xdotool search --onlyvisible --name '^Kestrun$' >/dev/null 2>&1; }
wait_until 60 window_shown || fail "no Kestrun window"

sounds() { "$probe" "$speakers" "${1:-0}"; }
# The window only, as it sits at 0,0.
screenshot() {
    eval "$(xdotool search --onlyvisible --name '^Kestrun$' getwindowgeometry --shell | head -n 5)"
    import -window root -crop "${WIDTH}x${HEIGHT}+0+0" +repage "$shots/$1.png"
}
tab_bar() { import -window root -crop "$TAB_BAR" +repage ppm:- | md5sum; }
# Moves to the next tab and waits until the tab bar shows it: a click on a
# page must not land on the one before.
next_tab() {
    local before
    before=$(tab_bar)
    xdotool key ctrl+Tab
    tab_moved() { alive; [ "$(tab_bar)" != "$before" ]; }
    wait_until 20 tab_moved || fail "ctrl+Tab did not change the tab"
    sleep 0.5
}

step "tab 0: keying E and T"
two_sounds() { alive; [ "$(sounds | wc -l)" -ge 2 ]; }
wait_until 60 two_sounds || fail "no sidetones: $(sounds)"
sleep 1.5 # the decoder completes the character after 3 units, the word after 7
sounds >"$out/keyed.txt"
cat "$out/keyed.txt"
[ "$(wc -l <"$out/keyed.txt")" -eq 2 ] || fail "expected two sidetones"
# Dot and dash at 20 WPM: 60 ms and 180 ms of 44,100 Hz samples, at 700 Hz,
# half volume (the defaults); lengths within a sample of the exact figures.
expected_lengths=(2646 7938)
i=0
while read -r start length peak frequency; do
    [ $((length - expected_lengths[i])) -ge -1 ] && [ $((length - expected_lengths[i])) -le 1 ] \
        || fail "sidetone $i is $length samples, not ${expected_lengths[i]}"
    [ "$peak" -gt 16300 ] && [ "$peak" -le 16383 ] || fail "sidetone $i peaks at $peak"
    awk -v f="$frequency" 'BEGIN { exit !(f > 680 && f < 720) }' || fail "sidetone $i at $frequency Hz"
    i=$((i + 1))
done <"$out/keyed.txt"
screenshot tab0_decoder

xdotool mousemove $COPY_BUTTON click 1
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
copied() { alive; [ "$(clipboard | tr -d '[:space:]')" = ET ]; }
wait_until 10 copied || fail "decoded text on the clipboard: '$(clipboard)' (is Copy still at $COPY_BUTTON? see $shots/tab0_decoder.png)"

step "tab 1: listening trainer"
next_tab
screenshot tab1_trainer

step "tab 2: keying game, START plays the question's clip"
next_tab
silent_from=$(($(stat -c %s "$speakers") / 2))
xdotool mousemove $START_BUTTON click 1
# A spoken clip is far longer than any sidetone: at least 0.2 s of sound.
clip_played() { alive; sounds "$silent_from" | awk '{ n += $2 } END { exit !(n >= 8820) }'; }
wait_until 30 clip_played || fail "no clip after START: $(sounds "$silent_from") (is START still at $START_BUTTON?)"
sleep 1
screenshot tab2_game

step "tab 3: chat connected to the unpacked server"
next_tab
# The program's TCP connection to the server, by the socket inodes it holds.
chat_connection() {
    local inodes
    inodes=$(find "/proc/$program/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
    [ -n "$inodes" ] || return 1
    awk -v port="$(printf '%04X' "$port")" -v inodes=" $(echo $inodes) " '
        $4 == "01" && substr($3, index($3, ":") + 1) == port && index(inodes, " " $10 " ") {
            print $2; found = 1 }
        END { exit !found }' /proc/net/tcp
}
connected() { alive; chat_connection >/dev/null; }
wait_until 30 connected || fail "the chat did not connect to wss://127.0.0.1:$port/"
first=$(chat_connection)
# A refused certificate drops the connection at once and the next attempt
# comes 2 s later from a new port: the same connection 3 s on means trusted.
sleep 3
[ "$(chat_connection || true)" = "$first" ] || fail "the chat connection did not last (TLS refused?)"
screenshot tab3_chat

step "every tab was shown"
distinct=$(for shot in tab0_decoder tab1_trainer tab2_game tab3_chat; do
    /usr/bin/convert "$shots/$shot.png" -crop "$TAB_BAR" +repage ppm:- | md5sum
done | sort -u | wc -l)
# The tab bar differs in each: four tabs were current in turn.
[ "$distinct" -eq 4 ] || fail "the tab bar looked the same in two screenshots"

step "SIGTERM"
kill -TERM "$program"
code=0
wait "$program" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
if grep -q 'Erro carregando idioma' "$out/program.log"; then
    fail "language files not found beside the program: $(cat "$out/program.log")"
fi
echo "screenshots: $shots"
echo "PASS"
