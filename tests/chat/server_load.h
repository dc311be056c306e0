// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "wire_chat_client.h"

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Hostile loads on the real companion server program, for its end-to-end
// tests and for the benchmark that prints their figures.
namespace server_load {

// The real kestrun-chat-server, run with a certificate of the caller's.
class ServerProgram {
  public:
    ~ServerProgram();
    // Starts it and waits for its "listening on" line; false with the reason.
    bool start(const QString& program, const QStringList& arguments, QString* error);
    quint16 port() const { return port_; }
    bool is_running() const { return process_.state() == QProcess::Running; }
    // Its resident memory now and at its peak, in KiB (from /proc).
    double rss_kb() const;
    double peak_rss_kb() const;
    // What it has written on standard error so far.
    QString errors();

  private:
    QProcess process_;
    QByteArray errors_;
    quint16 port_ = 0;
};

// TCP connections that never send a byte, opened without waiting from one
// address; closed when this goes away.
class IdleFlood {
  public:
    IdleFlood() = default;
    IdleFlood(const IdleFlood&) = delete;
    IdleFlood& operator=(const IdleFlood&) = delete;
    ~IdleFlood();
    // Opens `count` more; returns how many could be opened.
    int open(const QHostAddress& from, quint16 port, int count);

  private:
    std::vector<int> descriptors_;
};

// Raises this process's descriptor limit to what the hard limit allows.
void raise_descriptor_limit();
// The descriptors this process may hold now.
long descriptor_limit();

// The address of the n-th of a crowd of clients, 16 to an address from
// 127.0.1.0 on, so a crowd fits under the server's limit per address.
QHostAddress crowd_address(int n);

// A crowd of clients spread over the 20 rooms, each sending frames of the
// largest size the server takes (valid chat messages padded with spaces), as
// often as the server's rate limit allows, and reading what it is sent.
class FrameCrowd {
  public:
    FrameCrowd(QString ca_file, quint16 port);
    // Connects `count` clients; returns how many got their first counts
    // within the time limit.
    int connect(int count, int timeout_ms);
    // Sends for `seconds`, `rate` frames per second per client at most
    // (fewer while a client's own writes are backed up).
    void send_for(double seconds, double rate);
    qint64 frames_sent() const { return sent_; }
    qint64 frames_received() const;
    // Clients the server has closed.
    int closed() const;

  private:
    QString ca_file_;
    quint16 port_;
    std::vector<std::unique_ptr<WireChatClient>> clients_;
    qint64 sent_ = 0;
};

// Milliseconds from opening a client from `from` to its first counts, or -1
// if they did not come within the limit.
double time_to_counts(const QString& ca_file, const QHostAddress& from, quint16 port,
                      int timeout_ms);

} // namespace server_load
