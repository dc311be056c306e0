// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include "export/export_arguments.h"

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
                       "Qt's own options (such as -platform or -style) are passed on.\n"
                       "With --export it renders a text in Morse to an audio file instead,\n"
                       "with the options after --version, and exits: 0 when done, 2 with a\n"
                       "one-line message and no file left on any error."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOptions(ExportArguments::options());
    // Only --help, --version and the export's options are ours: Qt's options
    // are unknown here and are no error, so the parse result is not looked at.
    parser.parse(arguments);
    if (parser.isSet(help)) {
        // The usage line names the program as the launcher calls it.
        QString text = parser.helpText();
        const int end = text.indexOf(QLatin1Char('\n'));
        return QStringLiteral("Usage: kestrun [options]\n"
                              "       kestrun --export TEXT --output FILE [export options]") +
               text.mid(end);
    }
    if (parser.isSet(version))
        return QStringLiteral("kestrun " KESTRUN_VERSION "\n");
    return std::nullopt;
}
