// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the test finds the source tree (clip folders, fixtures).
QString source_dir();

// False in a sanitizer build: freed memory waits in quarantine and shadow
// memory is added, so a process's RSS says nothing about the program's own
// use there (LeakSanitizer checks for leaks instead).
#ifdef KESTRUN_SANITIZED
constexpr bool RSS_BOUNDS_APPLY = false;
#else
constexpr bool RSS_BOUNDS_APPLY = true;
#endif
