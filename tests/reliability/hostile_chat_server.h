// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hostile_connection.h"

#include <QSslConfiguration>
#include <QStringList>
#include <QTcpServer>

// A wss:// server on loopback that misbehaves on purpose: the n-th client
// connection plays the n-th case of its list (see HostileConnection), and
// every connection after the list is a well-behaved one, so a client that
// survives the cases can be seen coming back online. Each connection's log
// lines are written to standard output as they come.
class HostileChatServer final : public QTcpServer {
    Q_OBJECT
  public:
    HostileChatServer(const QString& cert_file, const QString& key_file, QStringList cases,
                      HostileConnection::Options options, QObject* parent = nullptr);

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    QSslConfiguration tls_;
    const QStringList cases_;
    const HostileConnection::Options options_;
    int connections_ = 0;
};
