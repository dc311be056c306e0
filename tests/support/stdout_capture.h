// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Captures what the code under test prints on standard output (the program's
// only diagnostics channel) while it is alive.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything printed since construction.
    QString text();

  private:
    int saved_fd = -1;
    int capture_fd = -1;
    QString path;
};
