// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat_server.h"

#include <QString>
#include <QStringList>

// The server's command line and its configuration file. Every setting comes
// from, in this order of precedence: the command line, the file named by
// --config (key=value lines, with # or ; comments), the built-in default. A file
// that cannot be read, a key the server does not know, or a value out of
// range stops the start with the reason, so a typo in a service's
// configuration shows in its log instead of a server listening elsewhere.
class ServerCommandLine {
  public:
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    struct Result {
        Action action = Action::Fail;
        ChatServer::Options options;
        QStringList nats_servers; // the NATS cluster to join; empty: run alone
        QString text;             // the help or version text, or why the start failed
    };

    // arguments: as from QCoreApplication::arguments(), the program first.
    // program_dir: where the default certificate and key are looked for.
    static Result parse(const QStringList& arguments, const QString& program_dir);
};
