#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy (the checks in .clang-tidy) over the program's and the
# server's sources with the compile commands of a build, and fails on any
# finding. Pinned to clang-tidy 14, Debian 12's.
#
#   scripts/check-tidy.sh BUILD [REPOSITORY]
set -euo pipefail
build=$(cd "${1:?the build folder, which holds compile_commands.json}" && pwd)
top=${2:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
    echo "clang-tidy is not installed (scripts/install-deps.sh --test installs it)" >&2
    exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "$build has no compile_commands.json" >&2
    exit 1
fi

if [ -d .git ] || [ -f .git ]; then
    mapfile -t files < <(git ls-files 'src/*.cpp' 'server/*.cpp')
else
    mapfile -t files < <(find src server -name '*.cpp' | sort)
fi

log=$(mktemp)
database=$(mktemp -d)
trap 'rm -rf "$log" "$database"' EXIT
# The compile commands without the precompiled headers (gcc's cannot be read
# by clang, and each file is to be checked with only the includes it makes
# itself): gcc's -include of cmake_pch.hxx, and clang's pair of
# -include-pch and -include.
sed -E -e 's/ -Winvalid-pch//g' \
    -e 's/ -include [^ ]*cmake_pch\.hxx//g' \
    -e 's/ -Xclang -include-pch -Xclang [^ ]*cmake_pch\.hxx\.pch//g' \
    -e 's/ -Xclang -include -Xclang [^ ]*cmake_pch\.hxx//g' \
    "$build/compile_commands.json" >"$database/compile_commands.json"

# One file per clang-tidy, as many at a time as there are cores; every
# finding is printed, and any finding fails the check.
status=0
printf '%s\n' "${files[@]}" |
    xargs -P "$(nproc)" -n 1 "$tidy" --quiet -p "$database" >"$log" 2>&1 || status=$?
grep -E "(warning|error):" "$log" | sort -u || true
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found the above in ${#files[@]} files" >&2
    exit 1
fi
echo "clang-tidy: ${#files[@]} files clean"
