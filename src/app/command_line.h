// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's own two options, --help and --version. They are answered
// before anything else starts (no display, paddle or sound is needed to ask);
// every other argument is left to the export (ExportArguments), when asked
// for, or to the application object, which takes Qt's own options such as
// -platform or -style. --help lists the export's options too.
class CommandLine {
  public:
    // arguments: the program's name first. The text to print and exit with
    // code 0, or nothing when the program is to start.
    static std::optional<QString> answer(const QStringList& arguments);
};
