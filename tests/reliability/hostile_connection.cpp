// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_connection.h"

#include "websocket_frames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTimer>

#include <chrono>

namespace {
// Plays one scripted case against one client. Incoming bytes are gathered until the upgrade
// request is complete; the answer then goes out and start_case picks the behaviour by name. Short
// cases write their frames at once, while the floods run from a timer that works out how many
// messages are due. Endings go through finish, which logs one summary line and schedules the
// object's deletion, and done_ makes every later call to it do nothing.
const QByteArray SENDER_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr int FLOOD_TICK_MS = 5;
constexpr qint64 CLIENT_LIMIT = 64 * 1024;
} // namespace

namespace frames = websocket_frames;

HostileConnection::HostileConnection(QSslSocket* socket, int number, QString case_name,
                                     Options options, QObject* parent)
    : QObject(parent), socket_(socket), number_(number), case_(std::move(case_name)),
      options_(options), random_(options.seed + static_cast<unsigned>(number)),
      nick_(QByteArray(std::max(options.nick_bytes, 1), 'N')), accepted_ms_(now_ms())
{
    // From here the socket is deleted together with this object.
    socket_->setParent(this);
    connect(socket_, &QSslSocket::readyRead, this, &HostileConnection::on_ready_read);
    connect(socket_, &QSslSocket::disconnected, this, [this] { finish("client"); });
}

double HostileConnection::now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void HostileConnection::on_ready_read()
{
    const QByteArray bytes = socket_->readAll();
    if (upgraded_) {
        // The client's close frame (its first byte names the opcode): the
        // case is over from its side.
        if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes[0]) & 0x0F) == frames::CLOSE)
            finish("client");
        return;
    }
    request_ += bytes;
    // The request may arrive in pieces, so nothing is answered before the blank line that ends its
    // headers. The silent case stops here on every read.
    if (!request_.contains("\r\n\r\n") || case_ == QLatin1String("silent"))
        return;
    const QByteArray answer = frames::handshake_answer(request_);
    if (answer.isEmpty()) {
        finish("bad request");
        return;
    }
    // From now on incoming bytes are taken as frames, not as more of the request.
    upgraded_ = true;
    upgraded_ms_ = now_ms();
    write(answer);
    emit log_line(QJsonDocument(QJsonObject{{"event", "upgraded"},
                                            {"connection", number_},
                                            {"case", case_},
                                            {"at", upgraded_ms_}})
                      .toJson(QJsonDocument::Compact));
    start_case();
}

// The parts are pasted in without JSON escaping, so symbol and nick must not need any. The speed
// is passed as text so that extreme numbers reach the client exactly as written.
QByteArray HostileConnection::cw(const QString& symbol, const QByteArray& wpm) const
{
    return R"({"type": "cw", "client_id": ")" + SENDER_ID + R"(", "nick": ")" + nick_ +
           R"(", "room": "CW Room", "symbol": ")" + symbol.toUtf8() + R"(", "wpm": )" + wpm + "}";
}

void HostileConnection::start_case()
{
    if (case_ == QLatin1String("good")) {
        write(frames::frame(frames::TEXT, R"({"type": "rooms", "rooms": {"CW Room": 1}})"));
    } else if (case_ == QLatin1String("oversize_frame")) {
        const QByteArray head = R"({"type": "chat", "nick": "big", "message": ")";
        // Sized so that head, body and the two closing characters come to 65537 bytes, one more
        // than 64 * 1024.
        const QByteArray body = QByteArray(CLIENT_LIMIT + 1 - head.size() - 2, 'x');
        write(frames::frame(frames::TEXT, head + body + "\"}"));
        close_after(3000);
    } else if (case_ == QLatin1String("oversize_header")) {
        write(frames::header(frames::TEXT, quint64(1) << 62) + QByteArray(1024, 'x'));
        close_after(3000);
    } else if (case_ == QLatin1String("oversize_message")) {
        // Each fragment alone stays under 64 KiB, but the two together exceed 80 KiB, so only a
        // check on the assembled message catches them. Spaces as padding keep the whole valid
        // JSON.
        const QByteArray part(40 * 1024, ' ');
        write(frames::frame(frames::TEXT, R"({"type": "chat", "message": "x")" + part, false));
        write(frames::frame(frames::CONTINUATION, part + "}"));
        close_after(3000);
    } else if (case_ == QLatin1String("flood") || case_ == QLatin1String("chat_flood")) {
        flood_start_ms_ = now_ms();
        flood_timer_ = new QTimer(this);
        flood_timer_->setTimerType(Qt::PreciseTimer);
        connect(flood_timer_, &QTimer::timeout, this, &HostileConnection::flood_tick);
        flood_timer_->start(FLOOD_TICK_MS);
    } else if (case_ == QLatin1String("wpm")) {
        send_wpm_extremes();
        close_after(1500);
    } else if (case_ == QLatin1String("random")) {
        send_random();
        close_after(1000);
    } else if (case_ == QLatin1String("midframe")) {
        write(frames::header(frames::TEXT, 1000) + QByteArray(500, 'x'));
        socket_->disconnectFromHost();
        finish("server");
    } else if (case_ == QLatin1String("midheader")) {
        // A length of 100000 needs the 8-byte length field, which makes a 10-byte header; five
        // bytes end in the middle of that field.
        write(frames::header(frames::TEXT, 100000).left(5));
        // abort throws away whatever is still buffered, so the five bytes must be pushed out
        // first.
        socket_->flush();
        socket_->abort();
        finish("server");
    }
}

void HostileConnection::flood_tick()
{
    const double elapsed_s = (now_ms() - flood_start_ms_) / 1000.0;
    // The number due follows from the elapsed time, not from the count of ticks, so a late tick
    // catches up: at 1000 per second, a tick at 5 ms brings the total to 5 and one at 20 ms to 20.
    // Capping the time at options_.seconds fixes the full total, 3000 for 3 seconds.
    const long due = static_cast<long>(std::min(elapsed_s, options_.seconds) * options_.rate);
    const bool chat = case_ == QLatin1String("chat_flood");
    for (; sent_ < due; ++sent_) {
        const QString symbol = QString(std::max(options_.symbol_bytes, 1),
                                       sent_ % 2 ? QLatin1Char('-') : QLatin1Char('.'));
        write(frames::frame(frames::TEXT,
                            chat ? R"({"type": "chat", "nick": ")" + nick_ +
                                       R"(", "message": "flood )" +
                                       QByteArray::number(static_cast<qlonglong>(sent_)) + "\"}"
                                 : cw(symbol, "20")));
    }
    // Taken after each burst: the backlog grows when the client reads more slowly than the flood
    // is written.
    most_unsent_bytes_ = std::max(most_unsent_bytes_, socket_->bytesToWrite());
    if (elapsed_s >= options_.seconds) {
        // Stopped first, or further ticks would each schedule another close.
        flood_timer_->stop();
        close_after(0);
    }
}

void HostileConnection::send_wpm_extremes()
{
    // Each speed as a dot and as a dash, a few times over: the smallest
    // speeds would ask for tones of days, the largest for none at all.
    const QList<QByteArray> speeds = {
        "1e-9", "1e-300", "1e300", "4.9e-324", "1.7976931348623157e308", "0.001", "1e-5"};
    // Seven speeds, two symbols and ten rounds make 140 messages.
    for (int round = 0; round < 10; ++round) {
        for (const QByteArray& wpm : speeds) {
            write(frames::frame(frames::TEXT, cw(QStringLiteral("."), wpm)));
            write(frames::frame(frames::TEXT, cw(QStringLiteral("-"), wpm)));
            sent_ += 2;
        }
    }
}

void HostileConnection::send_random()
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 2000);
    auto random_bytes = [&](int n) {
        QByteArray bytes(n, '\0');
        for (char& c : bytes)
            c = static_cast<char>(byte(random_));
        return bytes;
    };
    // Binary frames are read as UTF-8, -16 or -32 text; valid text that is
    // not JSON is ignored; a real message with a few bytes changed tests the
    // reader's checks; and invalid UTF-8 in a text frame ends the connection
    // (so it comes last).
    for (int i = 0; i < 100; ++i, ++sent_)
        write(frames::frame(frames::BINARY, random_bytes(length(random_))));
    // Stopping at 0xD7FF keeps surrogates out, so every QChar is a whole character and the text
    // encodes as valid UTF-8.
    std::uniform_int_distribution<int> code_point(1, 0xD7FF);
    for (int i = 0; i < 100; ++i, ++sent_) {
        QString text;
        for (int n = length(random_) / 4; n > 0; --n)
            text += QChar(code_point(random_));
        write(frames::frame(frames::TEXT, text.toUtf8()));
    }
    for (int i = 0; i < 100; ++i, ++sent_) {
        QByteArray message = cw(QStringLiteral("."), "20");
        std::uniform_int_distribution<int> at(0, static_cast<int>(message.size()) - 1);
        // The mask keeps each new byte in ASCII, so the frame remains valid UTF-8 and gets as far
        // as the JSON reader. Positions may repeat, so fewer than three bytes may change.
        for (int k = 0; k < 3; ++k)
            message[at(random_)] = static_cast<char>(byte(random_) & 0x7F);
        write(frames::frame(frames::TEXT, message));
    }
    for (int i = 0; i < 20; ++i, ++sent_)
        write(frames::frame(frames::TEXT, random_bytes(length(random_))));
}

void HostileConnection::close_after(int ms)
{
    // With this object as context, the timer is dropped if the connection is deleted first. A case
    // that has ended in the meantime is left alone.
    QTimer::singleShot(ms, this, [this] {
        if (done_)
            return;
        write(frames::close_frame(1000));
        socket_->disconnectFromHost();
        finish("server");
    });
}

// Bytes for a socket no longer connected are dropped, while the callers still add them to sent_.
void HostileConnection::write(const QByteArray& bytes)
{
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->write(bytes);
}

void HostileConnection::finish(const char* ended_by)
{
    if (done_)
        return;
    // Set before the line is emitted, so the first reason given is the one logged and there is a
    // single "ended" line for each connection.
    done_ = true;
    if (flood_timer_)
        flood_timer_->stop();
    QJsonObject line{{"event", "ended"},
                     {"connection", number_},
                     {"case", case_},
                     {"accepted", accepted_ms_},
                     {"upgraded", upgraded_ms_},
                     {"end", now_ms()},
                     {"sent", static_cast<qint64>(sent_)},
                     {"most_unsent_bytes", most_unsent_bytes_},
                     {"ended_by", QString::fromLatin1(ended_by)}};
    emit log_line(QJsonDocument(line).toJson(QJsonDocument::Compact));
    // Gone a while after its end, so a long run does not gather sockets.
    QTimer::singleShot(10000, this, &QObject::deleteLater);
}
