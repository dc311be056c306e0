#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the two spoken clip sets, audios_morse_en/ and audios_morse_pt/, at the
# top of the repository: 70 MP3 files each, one per letter, digit, common group
# and punctuation name. The clips are committed, so users need neither tool;
# run this again only to change the recordings.
#
# Needs espeak-ng (voices en-us and pt-br) and lame.
set -euo pipefail

cd "$(dirname "$0")/.."

for tool in espeak-ng lame; do
    command -v "$tool" >/dev/null || { echo "make_clips.sh: $tool is not installed" >&2; exit 1; }
done

LETTERS_AND_DIGITS=(A B C D E F G H I J K L M N O P Q R S T U V W X Y Z 0 1 2 3 4 5 6 7 8 9)
# The common groups except K, whose clip is the letter's.
QSO_GROUPS=(CQ DE KN AR SK BT QTH RST QRZ QSL QRP QRO QRN QRM HI PSE TNX)
# Punctuation clips carry a fixed base name in both sets; what is spoken is
# the mark's name in the set's own language.
PUNCTUATION=(ponto virgula interrogacao exclamacao barra abre_parenteses fecha_parenteses
             dois_pontos ponto_e_virgula hifen apostrofo aspas igual mais arroba e_comercial cifrao)
declare -A SPOKEN_EN=(
    [ponto]="full stop" [virgula]="comma" [interrogacao]="question mark"
    [exclamacao]="exclamation mark" [barra]="slash" [abre_parenteses]="open parenthesis"
    [fecha_parenteses]="close parenthesis" [dois_pontos]="colon" [ponto_e_virgula]="semicolon"
    [hifen]="hyphen" [apostrofo]="apostrophe" [aspas]="quotation mark" [igual]="equals"
    [mais]="plus" [arroba]="at sign" [e_comercial]="ampersand" [cifrao]="dollar sign"
)
declare -A SPOKEN_PT=(
    [ponto]="ponto" [virgula]="vírgula" [interrogacao]="interrogação"
    [exclamacao]="exclamação" [barra]="barra" [abre_parenteses]="abre parênteses"
    [fecha_parenteses]="fecha parênteses" [dois_pontos]="dois pontos"
    [ponto_e_virgula]="ponto e vírgula" [hifen]="hífen" [apostrofo]="apóstrofo"
    [aspas]="aspas" [igual]="igual" [mais]="mais" [arroba]="arroba"
    [e_comercial]="e comercial" [cifrao]="cifrão"
)

# speak VOICE OUTPUT.mp3 SSML-TEXT
speak() {
    espeak-ng -v "$1" -s 150 -m --stdout "$3" | lame --quiet - "$2"
}

# Letters, digits and groups are spelled character by character: as plain
# text the en-us voice reads the "A" of "AR" as the article.
spelled() {
    printf '<say-as interpret-as="characters">%s</say-as>' "$1"
}

# make_set FOLDER VOICE NAME-OF-SPOKEN-PUNCTUATION-MAP
make_set() {
    local folder=$1 voice=$2
    local -n spoken=$3
    rm -rf "$folder"
    mkdir -p "$folder"
    for item in "${LETTERS_AND_DIGITS[@]}" "${QSO_GROUPS[@]}"; do
        speak "$voice" "$folder/$item.mp3" "$(spelled "$item")"
    done
    for name in "${PUNCTUATION[@]}"; do
        speak "$voice" "$folder/$name.mp3" "${spoken[$name]}"
    done
    local count
    count=$(find "$folder" -name '*.mp3' | wc -l)
    [ "$count" -eq 70 ] || { echo "make_clips.sh: $folder holds $count clips, not 70" >&2; exit 1; }
    echo "$folder: $count clips"
}

make_set audios_morse_en en-us SPOKEN_EN
make_set audios_morse_pt pt-br SPOKEN_PT
