#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts Kestrun in the folder that holds its spoken clips: the program looks
# for audios_morse_en/ and audios_morse_pt/ in its working directory. The
# folders are found from where this script lies (<prefix>/bin), so an
# unpacked copy of the package runs as well as the installed one.
set -e
self=$(readlink -f "$0")
prefix=$(dirname "$(dirname "$self")")
cd "$prefix/share/kestrun"
exec "$prefix/lib/kestrun/kestrun" "$@"
