#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails on an include that runs against the direction of the layers: each
# folder of src/ (and the server) may include only the folders below it.
#
#   common     settings, clocks, texts, the Morse code: needs nothing of ours
#   audio      the sound output and tones
#   keying     the keying engine, its keyers and paddle sources
#   band       the band around a station as one sound (fists, fading, noise)
#   progress   the training store and its figures
#   ui         the widgets every tab shares (boxes, plain text, theme)
#   wiring     what start-up hands down: the outside world, each tab's context
#   decoder, training, chat   the tabs: they share the layers below, never
#                             include one another
#   export     the export to audio files (kestrun --export)
#   app        the main window and start-up: may include anything
#   server     the chat server: the protocol and the common parts only
#
#   scripts/check-includes.sh [REPOSITORY]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

declare -A allowed=(
    [common]=""
    [audio]="common"
    [keying]="common audio"
    [band]="common audio"
    [progress]="common"
    [ui]="common"
    [wiring]="common audio keying band progress ui"
    [decoder]="common audio keying band progress ui wiring"
    [training]="common audio keying band progress ui wiring"
    [chat]="common audio keying band progress ui wiring"
    [export]="common audio band"
    [app]="common audio keying band progress ui wiring decoder training chat export"
)

wrong=0
check_file() { # file, folder it belongs to, folders it may include
    local file=$1 folder=$2 may=$3 target
    while IFS= read -r target; do
        [ "$target" = "$folder" ] && continue
        case " $may " in *" $target "*) continue ;; esac
        echo "$file includes $target/ (may include: ${may:-nothing of ours})"
        wrong=$((wrong + 1))
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)/.*|\1|p' "$file" | sort -u)
}

for folder in "${!allowed[@]}"; do
    [ -d "src/$folder" ] || continue
    while IFS= read -r -d '' file; do
        check_file "$file" "$folder" "${allowed[$folder]}"
    done < <(find "src/$folder" \( -name '*.h' -o -name '*.cpp' \) -print0)
done
# Files straight in src/ would belong to no layer.
for file in src/*.h src/*.cpp; do
    [ -e "$file" ] || continue
    echo "$file is in no layer's folder"
    wrong=$((wrong + 1))
done
# The server links the core and the I/O library, never a widget.
while IFS= read -r -d '' file; do
    check_file "$file" server "common chat"
done < <(find server \( -name '*.h' -o -name '*.cpp' \) -print0)

[ "$wrong" -eq 0 ]
