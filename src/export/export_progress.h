// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdio>

// The export's progress bar, for someone watching a terminal: drawn on one
// line of standard error only when asked (the caller knows whether that is a
// terminal), redrawn only when the whole percent changes, and wiped at the
// end so that the messages after it start on a clean line.
class ExportProgress {
  public:
    ExportProgress(std::FILE* output, bool draw);
    ~ExportProgress();
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    // fraction: 0 to 1 of the whole export; name: the file being written.
    void update(double fraction, const QString& name);
    // Wipes the bar, if one is drawn.
    void clear();

    // The line drawn for a fraction and a file name.
    static QString line(double fraction, const QString& name);

  private:
    std::FILE* stream;
    bool shown;
    int percent = -1;
    QString current_name;
    int drawn_width = 0;
};
