// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslSocket>
#include <QStringList>

// A chat client written by hand from the bytes up, for the server's hostile
// tests: it connects from any loopback address (127.0.0.2 is another host as
// far as the server can tell), and each stage (TCP, TLS, the WebSocket
// upgrade, frames) is the test's to start, stall, cut short or skip. It
// records every text frame it receives and whether the server closed it.
class WireChatClient final : public QObject {
    Q_OBJECT
  public:
    explicit WireChatClient(const QString& ca_file, QObject* parent = nullptr);
    ~WireChatClient() override;

    // A TCP connection from `from` to 127.0.0.1:port, and nothing more; false
    // if it cannot be made. Waits for the TCP handshake only (the kernel
    // finishes it before the server accepts), so the server may run on this
    // thread as long as its listen backlog has room.
    bool connect_tcp(const QHostAddress& from, quint16 port);
    void start_tls();
    // The upgrade request, in one piece or cut before its blank line.
    static QByteArray upgrade_request(bool complete = true);
    // TCP, TLS, then the upgrade as soon as TLS is done.
    bool open(const QHostAddress& from, quint16 port);

    // Bytes as they are: before TLS on the TCP stream, after it encrypted.
    void write_raw(const QByteArray& bytes);
    // One masked text frame, as a client must send it.
    void send_text(const QByteArray& payload);
    static QByteArray masked_frame(unsigned char opcode, const QByteArray& payload);
    // Ends the sending half of TCP (FIN) and keeps reading.
    void half_close();
    // Takes at most `bytes` from the kernel and then stops reading, so the
    // server's writes back up.
    void stop_reading(qint64 bytes = 1);

    qint64 bytes_to_write() const
    {
        return socket_.bytesToWrite() + socket_.encryptedBytesToWrite();
    }
    bool is_encrypted() const { return socket_.isEncrypted(); }
    bool is_upgraded() const { return upgraded_; }
    // The server closed the connection (at whatever stage).
    bool was_closed() const { return closed_; }
    const QStringList& received() const { return received_; }

  private:
    void read_available();
    bool read_frame();

    QSslSocket socket_;
    QByteArray buffer_;
    bool upgrade_on_tls_ = false;
    bool upgraded_ = false;
    bool closed_ = false;
    QStringList received_;
};
