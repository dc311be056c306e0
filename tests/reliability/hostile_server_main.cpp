// SPDX-License-Identifier: GPL-3.0-or-later
// The hostile chat server as a program of its own, so the client under test
// shares neither its process nor its memory figures with it.
//   hostile_chat_server --port P --cert FILE --key FILE --cases a,b,...
//                       [--rate N] [--seconds S] [--nick-bytes N]
//                       [--symbol-bytes N] [--seed N]
// Prints "listening <port>" and then one JSON line per connection event; runs
// until terminated.
#include "hostile_chat_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"port", "port on 127.0.0.1 (0: any)", "port", "0"},
                       {"cert", "certificate file", "file"},
                       {"key", "private key file", "file"},
                       {"cases", "comma-separated cases, one per connection", "list", ""},
                       {"rate", "flood messages per second", "n", "1000"},
                       {"seconds", "flood length", "s", "3"},
                       {"nick-bytes", "length of the floods' nickname", "n", "5"},
                       {"symbol-bytes", "length of the cw flood's symbols", "n", "1"},
                       {"seed", "random seed", "n", "1"}});
    parser.process(app);
    HostileConnection::Options options;
    options.rate = parser.value("rate").toDouble();
    options.seconds = parser.value("seconds").toDouble();
    options.nick_bytes = parser.value("nick-bytes").toInt();
    options.symbol_bytes = parser.value("symbol-bytes").toInt();
    options.seed = parser.value("seed").toUInt();
    HostileChatServer server(parser.value("cert"), parser.value("key"),
                             parser.value("cases").split(',', Qt::SkipEmptyParts), options);
    if (!server.listen(QHostAddress::LocalHost, parser.value("port").toUShort())) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening %u\n", static_cast<unsigned>(server.serverPort()));
    std::fflush(stdout);
    // SIGTERM ends it at once; nothing needs saving.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    return app.exec();
}
