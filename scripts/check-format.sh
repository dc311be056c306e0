#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails if a C++ file differs from what clang-format makes of it (the style is
# in .clang-format). Pinned to clang-format 14, Debian 12's: another version
# lays out some constructs differently and would flag untouched files.
#
#   scripts/check-format.sh [REPOSITORY]     check
#   scripts/check-format.sh --fix [REPOSITORY]   reformat in place
set -euo pipefail
fix=false
if [ "${1:-}" = "--fix" ]; then fix=true; shift; fi
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
    echo "clang-format is not installed (scripts/install-deps.sh --test installs it)" >&2
    exit 1
fi

if [ -d .git ] || [ -f .git ]; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find src server tests bench -name '*.cpp' -o -name '*.h' | sort)
fi

if $fix; then
    "$tool" -i "${files[@]}"
else
    "$tool" --dry-run --Werror "${files[@]}"
fi
