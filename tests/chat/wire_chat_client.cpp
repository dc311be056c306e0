// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire_chat_client.h"

#include <QSslConfiguration>
#include <QtEndian>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// WebSocket opcodes that have an effect here; read_frame removes frames with other opcodes from
// the buffer and records nothing for them.
constexpr unsigned char TEXT = 0x1;
constexpr unsigned char CLOSE = 0x8;
// A client frame carries its mask key in front of the payload, and the receiver undoes the XOR
// with it, so a fixed key works.
const unsigned char MASK[4] = {0x37, 0xfa, 0x21, 0x3d};

// Port 0 leaves the choice of port to the kernel, which is what the local end in connect_tcp uses.
sockaddr_in loopback(const QHostAddress& address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address.toIPv4Address());
    return a;
}

} // namespace

// The work is driven by signals, so the caller's event loop must run: encrypted sends the upgrade
// if open() asked for it, readyRead feeds the frame parser, and disconnected sets the same flag as
// a close frame.
WireChatClient::WireChatClient(const QString& ca_file, QObject* parent) : QObject(parent)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(ca_file);
    socket_.setSslConfiguration(config);
    // The socket is adopted by descriptor and gets no host name, so the name to check the
    // certificate against is set here.
    socket_.setPeerVerifyName(QStringLiteral("localhost"));
    connect(&socket_, &QSslSocket::encrypted, this, [this] {
        if (upgrade_on_tls_)
            write_raw(upgrade_request());
    });
    connect(&socket_, &QIODevice::readyRead, this, &WireChatClient::read_available);
    connect(&socket_, &QAbstractSocket::disconnected, this, [this] { closed_ = true; });
}

WireChatClient::~WireChatClient()
{
    // Members go in reverse order, so socket_ outlives the flags its handlers write; aborting here
    // lets a signal it emits find them still alive.
    socket_.abort();
}

bool WireChatClient::connect_tcp(const QHostAddress& from, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in local = loopback(from, 0);
    const sockaddr_in remote = loopback(QHostAddress(QHostAddress::LocalHost), port);
    // The order matters: bind fixes the source address before connect uses it. Qt owns the
    // descriptor only once setSocketDescriptor succeeds, so it is closed by hand on failure.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 ||
        !socket_.setSocketDescriptor(fd)) {
        ::close(fd);
        return false;
    }
    return true;
}

void WireChatClient::start_tls()
{
    socket_.startClientEncryption();
}

QByteArray WireChatClient::upgrade_request(bool complete)
{
    QByteArray request = "GET / HTTP/1.1\r\n"
                         "Host: localhost\r\n"
                         "Upgrade: websocket\r\n"
                         "Connection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                         "Sec-WebSocket-Version: 13\r\n";
    if (complete)
        request += "\r\n";
    return request;
}

bool WireChatClient::open(const QHostAddress& from, quint16 port)
{
    if (!connect_tcp(from, port))
        return false;
    // Set before the handshake starts, because the encrypted handler reads it. True from open()
    // means that TCP is connected; TLS and the upgrade finish later, in the event loop.
    upgrade_on_tls_ = true;
    start_tls();
    return true;
}

void WireChatClient::write_raw(const QByteArray& bytes)
{
    socket_.write(bytes);
}

// For 200 bytes of text the frame is 0x81, 0xFE, 0x00 0xC8, the four mask bytes and the masked
// payload: 208 bytes.
QByteArray WireChatClient::masked_frame(unsigned char opcode, const QByteArray& payload)
{
    QByteArray frame;
    frame += static_cast<char>(0x80 | opcode);
    const auto size = static_cast<quint64>(payload.size());
    // 125 is the largest length that fits in the second byte, since 126 and 127 announce a 16-bit
    // or a 64-bit length.
    if (size < 126) {
        frame += static_cast<char>(0x80 | size);
    } else if (size <= 0xffff) {
        frame += static_cast<char>(0x80 | 126);
        const quint16 length = qToBigEndian(static_cast<quint16>(size));
        frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    } else {
        frame += static_cast<char>(0x80 | 127);
        const quint64 length = qToBigEndian(size);
        frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    }
    frame.append(reinterpret_cast<const char*>(MASK), sizeof MASK);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame += static_cast<char>(payload.at(i) ^ static_cast<char>(MASK[i % 4]));
    return frame;
}

void WireChatClient::send_text(const QByteArray& payload)
{
    write_raw(masked_frame(TEXT, payload));
}

void WireChatClient::half_close()
{
    // shutdown works on the descriptor behind Qt's back, so bytes still queued in Qt are pushed
    // out first; after the FIN they could not be sent.
    socket_.flush();
    ::shutdown(static_cast<int>(socket_.socketDescriptor()), SHUT_WR);
}

void WireChatClient::stop_reading(qint64 bytes)
{
    socket_.setReadBufferSize(bytes);
    // The TLS socket reads through a TCP socket of its own, which would
    // otherwise go on taking in everything.
    for (QTcpSocket* plain : socket_.findChildren<QTcpSocket*>())
        plain->setReadBufferSize(bytes);
    const int small = 4096;
    ::setsockopt(static_cast<int>(socket_.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small,
                 sizeof small);
}

void WireChatClient::read_available()
{
    // The default limit of 0 means unlimited, so a positive one shows that stop_reading was
    // called.
    if (socket_.readBufferSize() > 0)
        return; // not reading: what came stays in the buffer
    buffer_ += socket_.readAll();
    if (!upgraded_) {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        upgraded_ = buffer_.startsWith("HTTP/1.1 101");
        // Frames that came in the same read as the response stay in the buffer for the loop below.
        buffer_.remove(0, end + 4);
    }
    while (read_frame()) {
    }
}

// One unmasked server frame from the front of the buffer, if it is whole.
bool WireChatClient::read_frame()
{
    if (buffer_.size() < 2)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.constData());
    const unsigned char opcode = bytes[0] & 0x0f;
    quint64 length = bytes[1] & 0x7f;
    qsizetype header = 2;
    if (length == 126) {
        if (buffer_.size() < 4)
            return false;
        length = qFromBigEndian<quint16>(bytes + 2);
        header = 4;
    } else if (length == 127) {
        if (buffer_.size() < 10)
            return false;
        length = qFromBigEndian<quint64>(bytes + 2);
        header = 10;
    }
    // The checks above ensure the buffer holds the header, so the difference is not negative. With
    // 0x81 0x02 and one payload byte, 1 < 2 leaves the buffer untouched until more arrives.
    if (static_cast<quint64>(buffer_.size() - header) < length)
        return false;
    const QByteArray payload = buffer_.mid(header, static_cast<qsizetype>(length));
    buffer_.remove(0, header + static_cast<qsizetype>(length));
    if (opcode == TEXT)
        received_ << QString::fromUtf8(payload);
    else if (opcode == CLOSE)
        closed_ = true;
    return true;
}
