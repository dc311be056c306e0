// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the companion chat server, over TLS on loopback only:
//  1. symbol relay latency, one sender and N receivers in one room (N = 1, 50, 200): p50, p99;
//  2. the load it holds: 1,000 clients in 20 rooms, each sending 10 symbols/s
//     for 10 s: delivery, latency, and the server's CPU and memory.
// The server runs as its own program (the real kestrun-chat-server), so its
// CPU and memory are its own; all clients share this process and one thread,
// and their CPU is printed too, since on a small machine they compete with the
// server for the same cores.
//
//   chat_relay_bench [--clients 1000] [--rate 10] [--seconds 10]
#include "bench_figures.h"
#include "chat/chat_protocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using bench_figures::own_cpu_seconds;
using bench_figures::pause_ms;
using bench_figures::percentile_ms;
using bench_figures::process_cpu_seconds;
using bench_figures::process_memory_mb;
using bench_figures::raise_descriptor_limit;
using bench_figures::wait_until;

// The latency run never sends a join, so it relies on this being the room where the server puts a
// new connection. If the two differ, its symbols reach none of its listeners.
const QString CW_ROOM = QStringLiteral("CW Room");
const QString CLIENT_ID = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");

// Runs the clients and keeps the figures. Every cw symbol carries its number in
// the nick ("s123"), so a receiver can tell when it was sent.
class Bench {
  public:
    Bench(quint16 port, QString ca_file, qint64 server_pid)
        : port_(port), ca_file_(std::move(ca_file)), server_pid_(server_pid)
    {
        // Started once and never restarted. Send and arrival times are read from this one clock in
        // one process, so their difference needs no correction.
        clock_.start();
    }

    void latency(int receivers, int symbols, int per_second);
    void load(int count, int per_second, int seconds);

  private:
    using Clients = std::vector<std::unique_ptr<QWebSocket>>;
    // Gives back either every client connected or an empty vector, which callers take as failure.
    // With `receive` false the socket's messages are ignored, so whatever reaches it adds no
    // latency.
    Clients open_clients(int count, bool receive);
    void join_rooms(Clients& clients, int rooms);
    QString next_symbol(const QString& room);
    void on_received(const QString& text);
    void reset();

    quint16 port_;
    QString ca_file_;
    qint64 server_pid_;
    QElapsedTimer clock_;
    std::vector<qint64> sent_at_;   // by symbol number
    std::vector<qint64> latencies_; // one per delivery, in ns
};

// Stamps the symbol before its message is built, so a latency also covers writing the message and
// its wait in this process. The stamp has to be stored before sending, since on_received looks it
// up by number.
QString Bench::next_symbol(const QString& room)
{
    sent_at_.push_back(clock_.nsecsElapsed());
    // The number is the index of the entry just pushed: the first symbol after a reset is "s0",
    // the 200th "s199".
    const QString nick = QStringLiteral("s%1").arg(sent_at_.size() - 1);
    return QString::fromUtf8(
        chat_protocol::write_cw(CLIENT_ID, nick, room, QStringLiteral("."), 20));
}

// Runs for each message a receiving client gets, on the thread that also sends, so it searches for
// the nick instead of parsing the whole message. The marker includes the blank after the colon: if
// messages were written without it, nothing would match and no delivery would be counted.
void Bench::on_received(const QString& text)
{
    static const QLatin1String marker("\"nick\": \"s");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return;
    const qsizetype start = at + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char('"'), start);
    bool ok = false;
    const qlonglong seq = QStringView(text).mid(start, end - start).toLongLong(&ok);
    // The marker also fits an ordinary nick such as "sam", which fails the conversion here. The
    // range check protects the index below: after 200 symbols, only 0 to 199 pass.
    if (!ok || seq < 0 || seq >= static_cast<qlonglong>(sent_at_.size()))
        return;
    latencies_.push_back(clock_.nsecsElapsed() - sent_at_[static_cast<std::size_t>(seq)]);
}

// Symbol numbers start again at 0, so no client of an earlier run may still be receiving. That
// holds because each run's clients are local to its method and gone when it returns.
void Bench::reset()
{
    sent_at_.clear();
    latencies_.clear();
}

Bench::Clients Bench::open_clients(int count, bool receive)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ca_file_);
    const QUrl url(QStringLiteral("wss://localhost:%1/").arg(port_));
    Clients clients;
    // In batches, so the TLS handshakes do not pile up past their time limits.
    for (int first = 0; first < count; first += 50) {
        const int last = std::min(count, first + 50);
        for (int i = first; i < last; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            socket->setSslConfiguration(tls);
            // The callback uses this Bench, which must therefore outlive the sockets. With the
            // socket as context, the connection ends when the socket is destroyed.
            if (receive)
                QObject::connect(socket.get(), &QWebSocket::textMessageReceived, socket.get(),
                                 [this](const QString& text) { on_received(text); });
            socket->open(url);
            clients.push_back(std::move(socket));
        }
        // Checks all clients opened so far, not just this batch: one from an earlier batch that
        // has dropped makes the wait run out after 30 s and the whole call fail.
        const bool ok = wait_until(
            [&] {
                return std::all_of(clients.begin(), clients.end(), [](const auto& s) {
                    return s->state() == QAbstractSocket::ConnectedState;
                });
            },
            30000);
        if (!ok) {
            std::printf("  could not connect %d clients\n", last);
            return {};
        }
    }
    return clients;
}

// Client i goes to room i % rooms, so with 20 rooms client 45 lands in room 5. The load run works
// out the room of each symbol by the same rule, and the two must stay alike.
void Bench::join_rooms(Clients& clients, int rooms)
{
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const QString& room = chat_protocol::room_names().at(static_cast<int>(i) % rooms);
        clients[i]->sendTextMessage(QString::fromUtf8(chat_protocol::write_join_room(room)));
    }
    // The rooms messages of all these moves settle before the run.
    pause_ms(1000);
}

// Sends one symbol at a time and runs the event loop in between, which is when deliveries are
// timed. At 40/s the pause is 25 ms, so 200 symbols take at least 5 s.
void Bench::latency(int receivers, int symbols, int per_second)
{
    reset();
    Clients sender = open_clients(1, false);
    Clients listeners = open_clients(receivers, true);
    if (sender.empty() || listeners.empty())
        return;
    pause_ms(300); // the rooms messages settle
    for (int i = 0; i < symbols; ++i) {
        sender.front()->sendTextMessage(next_symbol(CW_ROOM));
        pause_ms(1000 / per_second);
    }
    // The sender does not listen, so only the receivers count: 200 symbols to 50 receivers make
    // 10,000. If some are lost, the wait ends after 10 s and the shortfall shows in the printed
    // line.
    const std::size_t expected =
        static_cast<std::size_t>(symbols) * static_cast<std::size_t>(receivers);
    wait_until([&] { return latencies_.size() >= expected; }, 10000);
    std::printf("  N=%-4d delivered %zu/%zu  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", receivers,
                latencies_.size(), expected, percentile_ms(latencies_, 0.5),
                percentile_ms(latencies_, 0.99), percentile_ms(latencies_, 1.0));
}

void Bench::load(int count, int per_second, int seconds)
{
    reset();
    const int rooms = chat_protocol::room_names().size();
    QElapsedTimer connecting;
    // The printed time includes the fixed one-second pause in join_rooms.
    connecting.start();
    Clients clients = open_clients(count, true);
    if (clients.empty())
        return;
    join_rooms(clients, rooms);
    std::printf("  %d clients connected and placed in %.1f s; server RSS %.1f MB\n", count,
                static_cast<double>(connecting.elapsed()) / 1000.0,
                process_memory_mb(server_pid_, "VmRSS"));

    // Each client sends once per 1/per_second s; a 10 ms tick sends for the
    // clients whose turn has come, catching up if a tick came late.
    const int ticks_per_period = 100 / per_second; // 10 ms ticks in one period
    const qint64 total_ticks = static_cast<qint64>(seconds) * 100;
    // The CPU counters run from process start, so they are read here and subtracted later.
    // Connecting and the TLS handshakes fall before this point and are left out.
    const double server_cpu_before = process_cpu_seconds(server_pid_);
    const double own_cpu_before = own_cpu_seconds();
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 done_ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The + 1 makes tick 0 due at once: at 35 ms, ticks 0 to 3 are due. The cap stops a late
        // timer from sending more than the run's total.
        const qint64 due = std::min(total_ticks, elapsed.elapsed() / 10 + 1);
        for (; done_ticks < due; ++done_ticks) {
            const int slot = static_cast<int>(done_ticks % ticks_per_period);
            // Spreads the clients over the period instead of sending in one burst: with 10 ticks,
            // slot 3 serves clients 3, 13, 23 and so on, about 100 of 1,000 per tick.
            for (std::size_t i = static_cast<std::size_t>(slot); i < clients.size();
                 i += static_cast<std::size_t>(ticks_per_period)) {
                const QString& room = chat_protocol::room_names().at(static_cast<int>(i) % rooms);
                clients[i]->sendTextMessage(next_symbol(room));
            }
        }
    });
    tick.start(10);
    wait_until([&] { return done_ticks >= total_ticks; }, (seconds + 30) * 1000);
    tick.stop();
    const double window = static_cast<double>(elapsed.elapsed()) / 1000.0;
    const double rss = process_memory_mb(server_pid_, "VmRSS");

    // Here every client listens, so the sender counts among its room's receivers: 1,000 clients in
    // 20 rooms give 50 deliveries per symbol, or 5,000,000 for 100,000 symbols.
    const std::size_t expected = sent_at_.size() * static_cast<std::size_t>(count / rooms);
    wait_until([&] { return latencies_.size() >= expected; }, 10000);
    // CPU up to the last delivery (a backlog drains after the sending stops),
    // shown as a share of the sending time.
    const double server_cpu = process_cpu_seconds(server_pid_) - server_cpu_before;
    const double own_cpu = own_cpu_seconds() - own_cpu_before;
    // Tells apart two causes of a low delivery figure: clients that lost their connection, and
    // messages that were late or missing on open ones.
    std::size_t still_connected = 0;
    for (const auto& c : clients)
        still_connected += c->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    std::printf("  sent %zu symbols in %.1f s (%.0f/s); delivered %zu of %zu (%.2f %%); "
                "%zu clients still connected\n",
                sent_at_.size(), window, static_cast<double>(sent_at_.size()) / window,
                latencies_.size(), expected,
                100.0 * static_cast<double>(latencies_.size()) / static_cast<double>(expected),
                still_connected);
    std::printf("  latency p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", percentile_ms(latencies_, 0.5),
                percentile_ms(latencies_, 0.99), percentile_ms(latencies_, 1.0));
    // At least 1, so the costs per delivery do not divide by zero when nothing arrived.
    const double delivered = static_cast<double>(std::max<std::size_t>(1, latencies_.size()));
    // The peak covers the server's whole life, the latency runs and the connecting included, while
    // the other RSS figure was taken as the sending stopped.
    std::printf("  server CPU %.0f %% of one core (%.1f us per delivery), RSS %.1f MB "
                "(peak %.1f MB)\n",
                100.0 * server_cpu / window, 1e6 * server_cpu / delivered, rss,
                process_memory_mb(server_pid_, "VmHWM"));
    std::printf("  clients (this process) CPU %.0f %% of one core (%.1f us per delivery)\n",
                100.0 * own_cpu / window, 1e6 * own_cpu / delivered);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"clients", "Clients in the load run.", "n", "1000"},
                       {"rate", "Symbols per second each client sends (1..100).", "n", "10"},
                       {"seconds", "Length of the load run.", "s", "10"}});
    parser.process(app);
    const int clients = std::max(20, parser.value("clients").toInt());
    const int rate = std::clamp(parser.value("rate").toInt(), 1, 100);
    const int seconds = std::clamp(parser.value("seconds").toInt(), 1, 120);
    // Has to come before the server is started, because a child process takes over the limit in
    // force at that moment.
    raise_descriptor_limit();

    QTemporaryDir dir;
    if (QProcess::execute(QStringLiteral("bash"), {QStringLiteral(MAKE_CERT_SCRIPT), dir.path()}) !=
        0) {
        std::printf("could not make a certificate\n");
        return 1;
    }
    QProcess server;
    // Port 0 lets the system pick a free port. All clients come from one address, so the
    // per-address limit is raised along with the total.
    server.start(QStringLiteral(CHAT_SERVER_PROGRAM),
                 {"--port", "0", "--max-connections", QString::number(clients + 300),
                  "--max-per-ip", QString::number(clients + 300), "--cert",
                  dir.filePath("kestrun-chat-cert.pem"), "--key",
                  dir.filePath("kestrun-chat-key.pem")});
    const QRegularExpression listening(
        QStringLiteral("listening on wss://127\\.0\\.0\\.1:(\\d+)/"));
    QRegularExpressionMatch match;
    // peek leaves the output in the buffer, so a line that arrives in pieces is matched once it is
    // complete. The match is kept outside the lambda because the port is taken from it afterwards.
    if (!wait_until(
            [&] {
                return (match = listening.match(QString::fromUtf8(server.peek(4096)))).hasMatch();
            },
            10000)) {
        std::printf("the server did not start: %s\n", qPrintable(server.readAllStandardError()));
        return 1;
    }
    Bench bench(match.captured(1).toUShort(), dir.filePath("kestrun-chat-ca.pem"),
                server.processId());

    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("chat relay over TLS on loopback, one server process (%d cores here, "
                "load average %s)\n",
                static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)),
                loadavg.readAll().split(' ').mid(0, 3).join(' ').constData());
    std::printf("latency, 1 sender -> N receivers in one room, 200 symbols at 40/s:\n");
    // The latency runs come first and one after another, each with new connections, so they are
    // measured without the load run's traffic.
    for (int receivers : {1, 50, 200})
        bench.latency(receivers, 200, 40);
    std::printf("load: %d clients in 20 rooms, %d symbols/s each, %d s:\n", clients, rate, seconds);
    bench.load(clients, rate, seconds);

    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
