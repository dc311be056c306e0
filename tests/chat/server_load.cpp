// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_load.h"

#include "chat/chat_protocol.h"
#include "client_message.h"
#include "support/process_memory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace server_load {

namespace {

// Puts load on a chat server process and measures how it copes, from silent TCP connections to
// clients sending frames of the maximum size. Everything runs on one thread: waiting and sending
// loops pump the Qt event loop themselves, and received frames and closures are noticed only while
// it runs. A crowd must be connected before it can send, since sending goes through the clients
// that joined.
bool wait_until(const std::function<bool()>& done, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The largest frame the server takes: a chat message padded with spaces.
QByteArray largest_frame(const QString& room)
{
    QByteArray text = chat_protocol::write_chat(
        QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e"), QStringLiteral("load"), room,
        QStringLiteral("CQ CQ DE PY2AAA K"));
    // The spaces go in after the first character, inside the JSON object, where whitespace changes
    // nothing. A text of 200 bytes gets MAX_FRAME_BYTES - 200 of them.
    text.insert(1, QByteArray(ClientMessage::MAX_FRAME_BYTES - text.size(), ' '));
    return WireChatClient::masked_frame(0x1, text);
}

} // namespace

ServerProgram::~ServerProgram()
{
    process_.kill();
    process_.waitForFinished(10000);
}

bool ServerProgram::start(const QString& program, const QStringList& arguments, QString* error)
{
    process_.start(program, arguments);
    const QRegularExpression listening(QStringLiteral("listening on wss://[^:]+:(\\d+)/"));
    QRegularExpressionMatch match;
    const bool started = wait_until(
        [&] {
            // Peeking leaves the output in the buffer, so a line that arrives in two pieces still
            // matches on a later pass. The port is taken from this line, not from the arguments.
            match = listening.match(QString::fromUtf8(process_.peek(4096)));
            return match.hasMatch() || process_.state() == QProcess::NotRunning;
        },
        20000);
    // The wait also ends when the program exits early, so the match has to be checked again.
    if (!started || !match.hasMatch()) {
        *error = QStringLiteral("the server did not start: ") + errors();
        return false;
    }
    port_ = match.captured(1).toUShort();
    return true;
}

double ServerProgram::rss_kb() const
{
    return process_memory::status_kb(process_.processId(), "VmRSS");
}

double ServerProgram::peak_rss_kb() const
{
    return process_memory::status_kb(process_.processId(), "VmHWM");
}

QString ServerProgram::errors()
{
    // Reading empties the process's buffer, so the text is accumulated to return everything since
    // the start on each call.
    errors_ += process_.readAllStandardError();
    return QString::fromLocal8Bit(errors_);
}

IdleFlood::~IdleFlood()
{
    for (int fd : descriptors_)
        ::close(fd);
}

int IdleFlood::open(const QHostAddress& from, quint16 port, int count)
{
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        // Non-blocking, so connect() returns at once, normally with EINPROGRESS. Such a connection
        // counts as opened although its handshake may not have finished.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from.toIPv4Address());
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding first fixes the source address the server sees; port 0 lets the kernel choose
        // the local port. On failure this descriptor is closed and the loop stops, while those
        // opened earlier are kept.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 &&
             errno != EINPROGRESS)) {
            ::close(fd);
            break;
        }
        descriptors_.push_back(fd);
        ++opened;
    }
    return opened;
}

void raise_descriptor_limit()
{
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without privileges. A failure is not
    // reported; descriptor_limit() tells what is in force.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

long descriptor_limit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // RLIM_INFINITY would not survive the cast to long as a large positive number, so 2^30 stands
    // for no limit.
    return limit.rlim_cur == RLIM_INFINITY ? 1L << 30 : static_cast<long>(limit.rlim_cur);
}

QHostAddress crowd_address(int n)
{
    return QHostAddress(QHostAddress(QStringLiteral("127.0.1.0")).toIPv4Address() +
                        static_cast<quint32>(n / 16));
}

FrameCrowd::FrameCrowd(QString ca_file, quint16 port) : ca_file_(std::move(ca_file)), port_(port) {}

// A few at a time, as clients arrive, each batch in before the next comes: a
// crowd opened in one burst on a busy machine would see handshakes pass their
// time limit, as real clients would, which would then come back.
int FrameCrowd::connect(int count, int timeout_ms)
{
    const QStringList& rooms = chat_protocol::room_names();
    QDeadlineTimer deadline(timeout_ms);
    int joined = 0;
    while (joined < count && !deadline.hasExpired()) {
        std::vector<std::unique_ptr<WireChatClient>> batch;
        // For 40 clients that all succeed, the batches are 16, 16 and 8.
        for (int i = 0; i < std::min(16, count - joined); ++i) {
            batch.push_back(std::make_unique<WireChatClient>(ca_file_));
            batch.back()->open(crowd_address(joined + i), port_);
        }
        // A closed client counts as settled too, so one refusal does not hold up its batch until
        // the deadline.
        wait_until(
            [&] {
                for (const auto& c : batch)
                    if (c->received().isEmpty() && !c->was_closed())
                        return false;
                return true;
            },
            static_cast<int>(deadline.remainingTime()));
        for (auto& c : batch) {
            if (c->received().isEmpty())
                continue; // its place is taken again in the next batch
            // The room is chosen by the running count, so on the first connect() call client i
            // joins room i modulo the number of rooms. send_for() relies on the same mapping to
            // pick a frame for the room the client is in.
            c->send_text(chat_protocol::write_join_room(rooms.at(joined % rooms.size())));
            clients_.push_back(std::move(c));
            ++joined;
        }
    }
    return joined;
}

void FrameCrowd::send_for(double seconds, double rate)
{
    const QStringList& rooms = chat_protocol::room_names();
    std::vector<QByteArray> frames;
    for (const QString& room : rooms)
        frames.push_back(largest_frame(room));
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> sent(clients_.size(), 0);
    while (clock.elapsed() < seconds * 1000) {
        // The allowance grows with time: at 2 frames per second, 1500 ms allow 3.0, so a client
        // that has sent 2 may send one more and then waits. At most one frame per client goes out
        // on each pass.
        const double allowed = rate * static_cast<double>(clock.elapsed()) / 1000.0;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            WireChatClient& c = *clients_[i];
            if (c.was_closed() || !c.is_upgraded() || static_cast<double>(sent[i]) >= allowed ||
                c.bytes_to_write() > 4 * ClientMessage::MAX_FRAME_BYTES)
                continue;
            // The frames are built once per room and written as they are, which keeps encoding and
            // masking out of the sending loop.
            c.write_raw(frames[i % frames.size()]);
            ++sent[i];
            ++sent_;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

qint64 FrameCrowd::frames_received() const
{
    qint64 total = 0;
    for (const auto& c : clients_)
        total += c->received().size();
    return total;
}

int FrameCrowd::closed() const
{
    int total = 0;
    for (const auto& c : clients_)
        total += c->was_closed() ? 1 : 0;
    return total;
}

double time_to_counts(const QString& ca_file, const QHostAddress& from, quint16 port,
                      int timeout_ms)
{
    // The clock starts before the client is built, so loading the authority file and connecting
    // are part of the figure.
    QElapsedTimer clock;
    clock.start();
    WireChatClient client(ca_file);
    if (!client.open(from, port))
        return -1;
    if (!wait_until([&] { return !client.received().isEmpty() || client.was_closed(); },
                    timeout_ms) ||
        client.received().isEmpty())
        return -1;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace server_load
