// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Marks on the way from the program's start to its first frame, for the
// start-up benchmark (bench/startup_bench): each mark is one line
//   kestrun.startup: <microseconds on the monotonic clock> <what>
// on the logging category "kestrun.startup", which is off unless turned on
// with QT_LOGGING_RULES="kestrun.startup.debug=true". Off, a mark costs one
// check of the category.
class StartupTrace {
  public:
    static void mark(const char* what);
};
