// SPDX-License-Identifier: GPL-3.0-or-later
// The real program (its own start-up: hidapi, SDL, window, chat network
// thread) with a driver that plays the operator and reports what happened.
//   reliability_client [--out FILE] [--seconds S] [--tab N] [--sample-ms N]
//                      [--save-at MS] [--start-game-at MS]
// Quits after S seconds, or on SIGTERM as the program does (exit code 0).
#include "app/main_window.h"
#include "app/startup.h"
#include "reliability_driver.h"

#include <QCommandLineParser>
#include <QStringList>

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.addOptions({{"out", "report file", "file"},
                       {"seconds", "how long to run (0: until terminated)", "s", "0"},
                       {"tab", "tab to show", "n", "0"},
                       {"sample-ms", "sampling interval", "ms", "100"},
                       {"save-at", "click the decoder's Save then", "ms", "-1"},
                       {"start-game-at", "click the game's START then", "ms", "-1"}});
    parser.parse(args);
    ReliabilityDriver::Options options;
    options.out = parser.value("out");
    options.seconds = parser.value("seconds").toDouble();
    options.tab = parser.value("tab").toInt();
    options.sample_ms = parser.value("sample-ms").toInt();
    options.save_at_ms = parser.value("save-at").toInt();
    options.start_game_at_ms = parser.value("start-game-at").toInt();
    int qt_argc = 1;
    return Startup::run(qt_argc, argv,
                        [&options](MainWindow& window) { new ReliabilityDriver(window, options); });
}
