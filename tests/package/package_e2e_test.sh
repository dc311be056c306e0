#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end test of the two Debian packages, as an operator gets them:
#  1. build kestrun and kestrun-chat-server with CPack, check their control
#     data and contents, run lintian on both, check the manual pages, the
#     software-centre data, the copyright file and the server's systemd unit
#     (verified, and its sandbox rated), and that apt (simulating) would
#     install them here;
#  2. unpack both into a scratch root (nothing on this machine changes) and
#     run their maintainer scripts against stand-in system tools;
#  3. start the unpacked launcher under Xvfb from an unrelated folder, with
#     the paddle simulated at the hidapi boundary and the speakers replaced
#     by SDL's disk driver, the chat pointed at the unpacked chat server run
#     with the packaged configuration file: key E and T on the decoder tab,
#     visit every tab, start the game, and check the decoded text, the two
#     sidetones, the spoken clip, the chat connection, and that SIGTERM ends
#     the program with exit code 0.
# Everything is kept in <build>/package_e2e for a look afterwards, with one
# screenshot per tab in <build>/package_e2e/screenshots.
#
# package_e2e_test.sh --build DIR --source DIR --version X.Y.Z \
#                     --fake-hidapi LIB --probe PROGRAM
# Exit 0 passed, 1 failed, 77 skipped (no Xvfb: the package checks still ran).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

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
root=$out/root          # both packages unpacked: $root/usr/..., $root/etc/...
rm -rf "$out"
mkdir -p "$out" "$shots" "$root"

# shellcheck source=../support/x_session.sh
source "$here/../support/x_session.sh"

# The game's START button, measured as the Copy button is (see x_session.sh).
readonly START_BUTTON="421 736"
readonly TAB_BAR="600x40+0+0" # the strip whose highlight shows the current tab
readonly SERVICE_USER=_kestrun-chat

step() { echo "== $*"; }

# --- the packages ------------------------------------------------------------

step "building the packages"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/deb" >"$out/cpack.log" 2>&1 \
    || { cat "$out/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
client=$out/deb/kestrun_${version}_$arch.deb
server=$out/deb/kestrun-chat-server_${version}_$arch.deb
[ "$(find "$out/deb" -maxdepth 1 -name '*.deb' | sort)" = "$(printf '%s\n' "$client" "$server" | sort)" ] \
    || fail "expected exactly $(basename "$client") and $(basename "$server"): $(ls "$out/deb")"

step "control data"
field() { dpkg-deb -f "$1" "$2"; }
# check_depends DEB yes|no PACKAGE...: Depends names (or does not name) each.
check_depends() {
    local deb=$1 want=$2 lib depends
    shift 2
    depends=$(field "$deb" Depends)
    for lib in "$@"; do
        if [[ ", $depends," =~ ,\ $lib[\ ,] ]]; then
            [ "$want" = yes ] || fail "$(basename "$deb") needlessly depends on $lib: $depends"
        else
            [ "$want" = no ] || fail "$(basename "$deb") Depends lacks $lib: $depends"
        fi
    done
}
for deb in "$client" "$server"; do
    [ "$(field "$deb" Version)" = "$version" ] || fail "Version: $(field "$deb" Version)"
    [ "$(field "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(field "$deb" Architecture)"
    [[ "$(field "$deb" Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field "$deb" Maintainer)"
    [ "$(field "$deb" Description | wc -l)" -ge 3 ] || fail "no long Description in $(basename "$deb")"
done
[ "$(field "$client" Package)" = kestrun ] || fail "Package: $(field "$client" Package)"
[ "$(field "$server" Package)" = kestrun-chat-server ] || fail "Package: $(field "$server" Package)"
[ "$(field "$client" Section)" = hamradio ] || fail "Section: $(field "$client" Section)"
[ "$(field "$server" Section)" = net ] || fail "Section: $(field "$server" Section)"
check_depends "$client" yes libqt6widgets6 libqt6network6 libqt6websockets6 libqt6sql6 libqt6charts6 \
    libqt6sql6-sqlite libhidapi-hidraw0 libsdl2-2.0-0 libsdl2-mixer-2.0-0 qt6-qpa-plugins
# The server is a console program: none of the desktop's libraries.
check_depends "$server" yes libqt6core6 libqt6network6 libqt6websockets6 adduser
check_depends "$server" no libqt6widgets6 libqt6gui6 libqt6sql6 libqt6charts6 libqt6sql6-sqlite \
    libhidapi-hidraw0 libsdl2-2.0-0 libsdl2-mixer-2.0-0 qt6-qpa-plugins

# apt, asked to simulate, must find every dependency satisfied or installable.
apt-get -s install "$client" "$server" >"$out/apt-simulate.txt" 2>&1 \
    || { cat "$out/apt-simulate.txt"; fail "apt cannot install them"; }
for package in kestrun kestrun-chat-server; do
    grep -q "^Inst $package " "$out/apt-simulate.txt" \
        || fail "apt would not install $package: $(cat "$out/apt-simulate.txt")"
done

step "contents"
# Every regular file and link outside the clip folders, exactly: nothing from
# the build tree (tests, the stand-in hidapi), no certificate or key, and the
# server in its own package only.
list_contents() { # deb, package name
    dpkg-deb -c "$1" >"$out/contents-$2.txt"
    awk '$1 !~ /^d/ {print $6}' "$out/contents-$2.txt" | grep -v '^\./usr/share/kestrun/audios_morse_' \
        | sort >"$out/files-$2.txt"
}
list_contents "$client" kestrun
list_contents "$server" kestrun-chat-server
printf '%s\n' ./usr/bin/kestrun ./usr/lib/kestrun/kestrun ./usr/lib/kestrun/languages/en.json \
    ./usr/lib/kestrun/languages/pt.json ./usr/lib/udev/rules.d/70-kestrun-paddle.rules \
    ./usr/share/applications/kestrun.desktop ./usr/share/doc/kestrun/changelog.gz \
    ./usr/share/doc/kestrun/copyright ./usr/share/icons/hicolor/scalable/apps/kestrun.svg \
    ./usr/share/man/man1/kestrun.1.gz \
    ./usr/share/metainfo/org.example.kestrun.metainfo.xml >"$out/expected-kestrun.txt"
printf '%s\n' ./etc/kestrun/chat-server.conf ./usr/lib/systemd/system/kestrun-chat-server.service \
    ./usr/sbin/kestrun-chat-server ./usr/share/doc/kestrun-chat-server/changelog.gz \
    ./usr/share/doc/kestrun-chat-server/copyright ./usr/share/man/man8/kestrun-chat-server.8.gz >"$out/expected-kestrun-chat-server.txt"
for package in kestrun kestrun-chat-server; do
    diff -u "$out/expected-$package.txt" "$out/files-$package.txt" \
        || fail "$package files differ (- expected, + packaged)"
done
for program in usr/bin/kestrun usr/lib/kestrun/kestrun; do
    grep -Eq "^-rwxr-xr-x root/root .* \./$program\$" "$out/contents-kestrun.txt" \
        || fail "$program is not an executable owned by root"
done
grep -Eq '^-rwxr-xr-x root/root .* \./usr/sbin/kestrun-chat-server$' "$out/contents-kestrun-chat-server.txt" \
    || fail "usr/sbin/kestrun-chat-server is not an executable owned by root"
for clips in audios_morse_en audios_morse_pt; do
    diff <(cd "$source/$clips" && ls) \
        <(awk '$1 ~ /^-/ {print $6}' "$out/contents-kestrun.txt" | grep "^\./usr/share/kestrun/$clips/" \
            | sed 's|.*/||' | sort) \
        || fail "$clips differs from the source folder"
done

step "lintian"
# No error and no warning (informational tags are shown, not failed on).
lintian --fail-on error,warning --display-level '>=info' "$client" "$server" >"$out/lintian.txt" 2>&1 \
    || { cat "$out/lintian.txt"; fail "lintian"; }
cat "$out/lintian.txt"

step "unpacking into $root"
dpkg-deb -x "$client" "$root"
dpkg-deb -x "$server" "$root"
dpkg-deb -e "$client" "$out/control"
dpkg-deb -e "$server" "$out/control-server"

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

step "software-centre data"
metainfo=$root/usr/share/metainfo/org.example.kestrun.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$out/appstream.txt" 2>&1 \
    || { cat "$out/appstream.txt"; fail "the metainfo does not validate"; }
cat "$out/appstream.txt"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "the metainfo has no release $version"
grep -qF '<launchable type="desktop-id">kestrun.desktop</launchable>' "$metainfo" \
    || fail "the metainfo launches no kestrun.desktop"
grep -qF '<modalias>usb:v0483p5750d*</modalias>' "$metainfo" || fail "the metainfo does not name the paddle"
shots_named=0
for shot in $(sed -n 's|.*<image>.*/docs/\([^<]*\)</image>.*|\1|p' "$metainfo"); do
    [ -f "$source/docs/$shot" ] || fail "the metainfo shows $shot, which docs/ lacks"
    shots_named=$((shots_named + 1))
done
[ "$shots_named" -ge 1 ] || fail "the metainfo shows no screenshot from docs/"

step "manual pages"
for page in man1/kestrun.1 man8/kestrun-chat-server.8; do
    warnings=$(gzip -dc "$root/usr/share/man/$page.gz" | groff -ww -z -man 2>&1) || fail "$page: groff failed"
    [ -z "$warnings" ] || fail "$page: $warnings"
done
# Every option that --help lists is in the program's manual page.
options_documented() { # program, page
    local option page
    # In roff a hyphen is written \-. The page is read once: grep -q in a
    # pipeline would stop reading early and fail the pipeline by SIGPIPE.
    page=$(gzip -dc "$2" | sed 's/\\-/-/g')
    for option in $("$1" --help | grep -oE -- '--[a-z-]+' | sort -u); do
        grep -qF -- "$option" <<<"$page" || fail "$(basename "$2") lacks $option"
    done
}
options_documented "$root/usr/bin/kestrun" "$root/usr/share/man/man1/kestrun.1.gz"
options_documented "$root/usr/sbin/kestrun-chat-server" "$root/usr/share/man/man8/kestrun-chat-server.8.gz"

step "--help and --version without a display"
for program in usr/bin/kestrun usr/sbin/kestrun-chat-server; do
    name=$(basename "$program")
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/$program" --version 2>&1) \
        || fail "$program --version exited $?: $answer"
    [ "$answer" = "$name $version" ] || fail "$program --version: $answer"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/$program" --help >"$out/$name-help.txt" 2>&1 \
        || fail "$program --help exited $?: $(cat "$out/$name-help.txt")"
    grep -q "^Usage: $name " "$out/$name-help.txt" || fail "$program --help: $(cat "$out/$name-help.txt")"
done

step "copyright"
for package in kestrun kestrun-chat-server; do
    copyright=$root/usr/share/doc/$package/copyright
    head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        || fail "$package: the copyright file is not machine-readable"
    grep -qx 'License: GPL-3.0-or-later' "$copyright" || fail "$package: the copyright file lacks the licence"
    grep -qx 'Files: audios_morse_en/\* audios_morse_pt/\*' "$copyright" \
        || fail "$package: the copyright file lacks the spoken clips"
    grep -q 'espeak-ng' "$copyright" || fail "$package: the copyright file does not say where the clips come from"
done
cmp -s "$source/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL version 3"

step "the server's service"
unit=$root/usr/lib/systemd/system/kestrun-chat-server.service
conf=$root/etc/kestrun/chat-server.conf
grep -qx '/etc/kestrun/chat-server.conf' "$out/control-server/conffiles" || fail "chat-server.conf is no conffile"
grep -qx "ExecStart=/usr/sbin/kestrun-chat-server --config /etc/kestrun/chat-server.conf" "$unit" \
    || fail "the unit does not start the server with its configuration"
grep -qx "User=$SERVICE_USER" "$unit" || fail "the unit does not run as $SERVICE_USER"
grep -q '^cert=/etc/kestrun/' "$conf" && grep -q '^key=/etc/kestrun/' "$conf" \
    || fail "chat-server.conf names no certificate and key"
# verify checks that the program exists and the manual page opens: a copy of
# the unit points it at the unpacked program, MANPATH at the unpacked pages.
# Any complaint (an unknown or misspelt directive is only a warning) fails.
mkdir -p "$out/unit-check"
sed "s|^ExecStart=/usr/sbin/|ExecStart=$root/usr/sbin/|" "$unit" >"$out/unit-check/kestrun-chat-server.service"
MANPATH=$root/usr/share/man systemd-analyze verify "$out/unit-check/kestrun-chat-server.service" \
    >"$out/systemd-verify.txt" 2>&1 || { cat "$out/systemd-verify.txt"; fail "systemd-analyze verify"; }
[ ! -s "$out/systemd-verify.txt" ] || { cat "$out/systemd-verify.txt"; fail "systemd-analyze verify warns"; }
systemd-analyze security --offline=yes "$unit" >"$out/systemd-security.txt" 2>&1 || true
rating=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) \([A-Z]*\).*/\1 \2/p' "$out/systemd-security.txt")
echo "systemd-analyze security: $rating"
case "${rating#* }" in
    OK | SAFE | PERFECT) ;;
    *) cat "$out/systemd-security.txt"; fail "the service's sandbox rates '$rating', not OK or better" ;;
esac

step "maintainer scripts with stand-in system tools"
# udevadm, getent, adduser and systemctl are replaced by scripts that log
# their arguments and exit with the code asked for; the scripts must carry
# on when udev is absent or refuses (containers, chroots).
stubs=$out/stubs
mkdir -p "$stubs/ok" "$stubs/refuses" "$stubs/absent"
make_stub() { # kind, tool, exit code
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls.log"\nexit %d\n' "$2" "$stubs/$1" "$3" >"$stubs/$1/$2"
    chmod +x "$stubs/$1/$2"
}
for tool in udevadm getent adduser systemctl deb-systemd-invoke; do
    make_stub ok $tool 0
    make_stub refuses $tool 1
done
run_maintainer() { # control folder, script, stub kind, argument...
    local control=$1 script=$2 kind=$3
    shift 3
    rm -f "$stubs/$kind/calls.log"
    PATH="$stubs/$kind" /bin/sh "$control/$script" "$@" >/dev/null || return $?
    cat "$stubs/$kind/calls.log" 2>/dev/null || true
}
[ "$(run_maintainer "$out/control" postinst ok configure)" = \
    $'udevadm control --reload-rules\nudevadm trigger --subsystem-match=hidraw' ] \
    || fail "postinst did not reload the rules and trigger hidraw"
[ "$(run_maintainer "$out/control" postinst refuses configure)" = 'udevadm control --reload-rules' ] \
    || fail "postinst went on after udev refused"
[ -z "$(run_maintainer "$out/control" postinst absent configure)" ] || fail "postinst without udevadm"
[ "$(run_maintainer "$out/control" postrm ok remove)" = 'udevadm control --reload-rules' ] \
    || fail "postrm did not reload the rules"
[ -z "$(run_maintainer "$out/control" postrm refuses upgrade)" ] || fail "postrm touched udev on upgrade"
run_maintainer "$out/control" postrm refuses purge >/dev/null || fail "postrm purge failed"

# The server's user: getent failing means no such user yet, so adduser makes
# it; when getent finds it, it is left alone; an adduser that fails fails
# the installation (a service without its user would not start).
# With systemd running (a test machine may be a whole system) the unit is
# made known, and an upgrade restarts a running service; it is never enabled.
make_user=$'getent passwd _kestrun-chat\nadduser --system --group --no-create-home --home /nonexistent --quiet _kestrun-chat'
reload="" restart=""
if [ -d /run/systemd/system ]; then
    reload=$'\nsystemctl --system daemon-reload'
    restart=$'\ndeb-systemd-invoke try-restart kestrun-chat-server.service'
fi
mkdir -p "$stubs/new"
make_stub new getent 2
make_stub new adduser 0
make_stub new systemctl 0
make_stub new deb-systemd-invoke 0
[ "$(run_maintainer "$out/control-server" postinst new configure)" = "$make_user$reload" ] \
    || fail "postinst did not make the service's user"
[ "$(run_maintainer "$out/control-server" postinst ok configure 1.0.0)" = \
    "getent passwd _kestrun-chat$reload$restart" ] || fail "postinst touched an existing user"
! run_maintainer "$out/control-server" postinst refuses configure >/dev/null \
    || fail "postinst succeeded although adduser failed"
# Without a running systemd (as here, in a chroot or a container) removal
# asks nothing of systemd, and never fails.
if [ ! -d /run/systemd/system ]; then
    for script in prerm postrm; do
        for action in remove purge upgrade; do
            calls=$(run_maintainer "$out/control-server" $script refuses $action) \
                || fail "server $script $action failed"
            [ -z "$calls" ] || fail "server $script $action without systemd: $calls"
        done
    done
fi
for script in postinst postrm; do
    [ "$(stat -c %a "$out/control/$script")" = 755 ] || fail "$script is not mode 755"
done
for script in postinst prerm postrm; do
    [ "$(stat -c %a "$out/control-server/$script")" = 755 ] || fail "server $script is not mode 755"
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
start_xvfb
echo "DISPLAY=$DISPLAY"

step "starting the unpacked chat server with the packaged configuration"
"$source/scripts/make_cert.sh" "$out/cert" >/dev/null
# The operator's edits: a certificate and key of our own, any free port.
sed -e "s|^cert=.*|cert=$out/cert/kestrun-chat-cert.pem|" -e "s|^key=.*|key=$out/cert/kestrun-chat-key.pem|" \
    -e 's|^port=.*|port=0|' "$conf" >"$out/chat-server.conf"
"$root/usr/sbin/kestrun-chat-server" --config "$out/chat-server.conf" >"$out/server.log" 2>&1 &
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
