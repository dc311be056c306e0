#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Adds the licence line "SPDX-License-Identifier: GPL-3.0-or-later" to every
# source file of the repository (.h, .cpp, .sh, CMakeLists.txt, *.cmake) that
# has none in its first lines, in the file's own comment form: after the
# "#!" line of a script, first everywhere else. Files that have one are left
# as they are, so running it again changes nothing. Prints what it changed.
# With --check it changes nothing, prints the files that lack the line and
# fails if there is any (the test suite runs it so).
#
#   scripts/add-spdx-headers.sh [--check] [FOLDER]    (default: the repository)
set -euo pipefail
check=false
if [ "${1:-}" = "--check" ]; then
    check=true
    shift
fi
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"
readonly LICENCE="SPDX-License-Identifier: GPL-3.0-or-later"

# Tracked files and new ones not ignored; with no git, every file found.
list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard
    else
        find . -path ./.git -prune -o -type f -print0 | sed -z 's|^\./||'
    fi
}

# has_licence FILE: an SPDX line within the first five lines.
has_licence() { head -n 5 "$1" | grep -q 'SPDX-License-Identifier:'; }

add_licence() { # file, comment leader
    local file=$1 line="$2 $LICENCE" temporary
    temporary=$(mktemp)
    if [ "$2" = "#" ] && head -n 1 "$file" | grep -q '^#!'; then
        { head -n 1 "$file"; echo "$line"; tail -n +2 "$file"; } >"$temporary"
    else
        { echo "$line"; cat "$file"; } >"$temporary"
    fi
    # Written through the old file, so its mode (executable scripts) stays.
    cat "$temporary" >"$file"
    rm -f "$temporary"
    echo "$file"
}

missing=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    case "$file" in
        *.h | *.cpp) leader="//" ;;
        *.sh | CMakeLists.txt | */CMakeLists.txt | *.cmake) leader="#" ;;
        *) continue ;;
    esac
    has_licence "$file" && continue
    if $check; then
        echo "no licence line: $file"
        missing=$((missing + 1))
    else
        add_licence "$file" "$leader"
    fi
done < <(list_files)
[ "$missing" -eq 0 ]
