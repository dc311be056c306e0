// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <random>

class QSslSocket;
class QTimer;

// One connection to the hostile chat server, playing one case from the
// moment the client's upgrade request has come:
//   good             answers, sends a rooms message, stays open
//   oversize_frame   one text frame one byte over the client's 64 KiB limit
//   oversize_header  a frame header announcing 2^62 bytes, then a little of it
//   oversize_message a text message in two 40 KiB fragments
//   flood            cw messages at --rate per second for --seconds, then a close
//   chat_flood       chat messages the same way
//   wpm              cw messages with tiny and huge speeds, then a close
//   random           random bytes as binary and text frames, then a close
//   silent           never answers the upgrade request
//   midframe         half a frame, then the connection is closed
//   midheader        half a frame header, then the connection is dropped
// It emits one JSON line when the upgrade is answered and one when the case
// ends (or the client goes), with times in milliseconds of the monotonic
// clock, which every process on the machine shares.
class HostileConnection final : public QObject {
    Q_OBJECT
  public:
    struct Options {
        double rate = 1000;   // messages per second in the floods
        double seconds = 3;   // length of the floods
        int nick_bytes = 5;   // the floods' nickname length
        int symbol_bytes = 1; // the cw flood's symbol length (1: "." and "-")
        unsigned seed = 1;
    };

    HostileConnection(QSslSocket* socket, int number, QString case_name, Options options,
                      QObject* parent = nullptr);

    static double now_ms();

  signals:
    void log_line(const QByteArray& line);

  private:
    void on_ready_read();
    void start_case();
    void flood_tick();
    void send_random();
    void send_wpm_extremes();
    void close_after(int ms);
    void write(const QByteArray& bytes);
    void finish(const char* ended_by);
    QByteArray cw(const QString& symbol, const QByteArray& wpm) const;

    QSslSocket* socket_;
    const int number_;
    const QString case_;
    const Options options_;
    std::mt19937 random_;
    QByteArray request_;
    QByteArray nick_;
    bool upgraded_ = false;
    bool done_ = false;
    QTimer* flood_timer_ = nullptr;
    double accepted_ms_ = 0;
    double upgraded_ms_ = 0;
    double flood_start_ms_ = 0;
    long sent_ = 0;
    qint64 most_unsent_bytes_ = 0;
};
