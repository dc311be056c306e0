// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/export_options.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The options of `kestrun --export TEXT --output FILE [options]`, which
// renders a text in Morse to an audio file with no window, sound device or
// paddle. Each value is checked against its range here, before any file is
// touched, so a mistake costs one line of error and no half-made output.
class ExportArguments {
  public:
    struct Result {
        std::optional<ExportOptions> options; // set when every argument is right
        QString error;                        // otherwise, one line saying what is wrong
    };

    // The export's options with their help, for --help.
    static QList<QCommandLineOption> options();
    // True when the arguments (the program's name first) ask for an export.
    static bool requested(const QStringList& arguments);
    // Reads and checks an export's arguments (the program's name first):
    // anything unknown is an error here, since no window will take Qt's options.
    static Result parse(const QStringList& arguments);
};
