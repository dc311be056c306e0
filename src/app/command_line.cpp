// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCommandLineParser>

std::optional<QString> CommandLine::answer(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words (-reverse, -stylesheet): read as
    // runs of one-letter options they would hold a v or an h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Morse code (CW) practice station: keyer and decoder for a USB paddle,\n"
                       "listening trainer, keying game and CW chat.\n"
                       "Qt's own options (such as -platform or -style) are passed on."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // Only --help and --version are ours: Qt's options are unknown here and
    // are no error, so the parse result is not looked at.
    parser.parse(arguments);
    if (parser.isSet(help)) {
        // The usage line names the program as the launcher calls it.
        QString text = parser.helpText();
        const int end = text.indexOf(QLatin1Char('\n'));
        return QStringLiteral("Usage: kestrun [options]") + text.mid(end);
    }
    if (parser.isSet(version))
        return QStringLiteral("kestrun " KESTRUN_VERSION "\n");
    return std::nullopt;
}
