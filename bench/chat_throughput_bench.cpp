// SPDX-License-Identifier: GPL-3.0-or-later
// Our chat server against a plain broadcast relay of the same protocol on
// Node's `ws` (bench/node_relay/relay.js), over TLS on loopback with the same
// certificate, driven by one load client (this program, one thread) for all:
//   one sender -> 50 receivers in one room, 10 symbols/s;
//   200 clients in 10 rooms, 2 symbols/s each (8,000 deliveries/s);
//   1,000 clients in 20 rooms, 1 symbol/s each (50,000 deliveries/s).
// Relays: the Node relay, our server alone, two instances of it sharing one
// port (--reuse-port) joined through a local nats-server, and with
// --baseline PROGRAM another build of our server alone. Each load runs every
// relay in turn, --repeats times, each run with fresh processes. Printed per
// run and as medians: latency p50/p99/max, deliveries/s, the relay's CPU per
// delivery (every process of it, nats-server included), its peak resident
// memory, this load client's own CPU (on a small machine it competes with
// the relay), and messages lost or out of order within one sender.
//
// Each symbol is a cw message whose client_id names its sender, seq counts
// that sender's symbols from 1 and t is its sending time in microseconds.
//
//   chat_throughput_bench [--seconds 10] [--repeats 3] [--baseline PROGRAM]
//                         [--loads 1,2,3] [--relays node,ours,ours2,baseline]
#include "bench_figures.h"
#include "chat/chat_protocol.h"
#include "support/local_ports.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using bench_figures::own_cpu_seconds;
using bench_figures::pause_ms;
using bench_figures::percentile_ms;
using bench_figures::process_cpu_seconds;
using bench_figures::process_memory_mb;
using bench_figures::wait_until;

// The counts must fit together: senders may not exceed clients, since sender s sends through
// client s, and rooms may not exceed the names in chat_protocol::room_names(). The rate should
// divide 100, because run() turns it into whole 10 ms ticks per period.
struct Load {
    QString name;
    int clients;
    int rooms;
    int senders; // the first clients send
    int rate;    // symbols per second per sender
};

// A default-made Figures has ok false, which is how run_once reports a run that never got going.
// Latencies are in milliseconds.
struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    double deliveries_per_s = 0;
    double cpu_us_per_delivery = 0;
    double peak_rss_mb = 0;
    double client_cpu_share = 0; // of one core
    qint64 lost = 0;
    qint64 reordered = 0;
    bool ok = false;
};

// A relay under test: one or more processes serving one port.
class Relay {
  public:
    // start() branches on Node and OursShared; Ours and Baseline take the same path and differ in
    // the program given.
    enum class Kind { Node, Ours, OursShared, Baseline };

    Relay(Kind kind, QString program, QString cert_dir)
        : kind_(kind), program_(std::move(program)), cert_dir_(std::move(cert_dir))
    {
    }
    // Stopping here lets start() return early on an error: whatever it had already spawned is
    // ended with the Relay.
    ~Relay() { stop(); }

    bool start(int clients, QString* error);
    void stop();
    quint16 port() const { return port_; }
    double cpu_seconds() const;
    double peak_rss_mb() const;

  private:
    // The returned pointer is owned by processes_. It stays valid when more processes are added,
    // because the vector moves the unique_ptr and not the QProcess, and it dies in stop().
    QProcess* spawn(const QString& program, const QStringList& arguments);
    bool wait_for_port(QProcess& process, quint16* port, QString* error);
    QStringList server_arguments(int clients, quint16 port) const;

    Kind kind_;
    QString program_;
    QString cert_dir_;
    std::vector<std::unique_ptr<QProcess>> processes_;
    quint16 port_ = 0;
};

QProcess* Relay::spawn(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    // With both streams merged, the searches through peek() find a log line whether the program
    // writes it to stdout or stderr.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    processes_.push_back(std::move(process));
    return processes_.back().get();
}

bool Relay::wait_for_port(QProcess& process, quint16* port, QString* error)
{
    // The relays are started with port 0, so the port the system picked is known from this line of
    // their output alone.
    static const QRegularExpression listening(
        QStringLiteral("listening on wss://127\\.0\\.0\\.1:(\\d+)/"));
    QRegularExpressionMatch match;
    if (!wait_until(
            [&] {
                // peek() leaves the output in the buffer, so start() can later search the same
                // text for the NATS line, which may have been printed before this one. Up to
                // 65,536 bytes are looked at.
                match = listening.match(QString::fromUtf8(process.peek(1 << 16)));
                // A process that has exited ends the wait at once instead of using up the 20 s;
                // the hasMatch() check after it then tells a failed start from a good one.
                return match.hasMatch() || process.state() == QProcess::NotRunning;
            },
            20000) ||
        !match.hasMatch()) {
        *error = QStringLiteral("did not start: ") + QString::fromUtf8(process.readAll());
        return false;
    }
    *port = match.captured(1).toUShort();
    return true;
}

QStringList Relay::server_arguments(int clients, quint16 port) const
{
    // All clients come from the loopback address, so the limit per address has to be as high as
    // the total. 1,000 clients give 1,100 for both, which leaves some slack.
    const QString room = QString::number(clients + 100);
    return {"--port",
            QString::number(port),
            "--max-connections",
            room,
            "--max-per-ip",
            room,
            "--cert",
            cert_dir_ + "/kestrun-chat-cert.pem",
            "--key",
            cert_dir_ + "/kestrun-chat-key.pem"};
}

// Probes by really connecting, for at most 200 ms a try; the probe connection closes when the
// socket goes out of scope.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

bool Relay::start(int clients, QString* error)
{
    if (kind_ == Kind::Node) {
        QProcess* node =
            spawn(QStringLiteral("node"), {QStringLiteral(NODE_RELAY_DIR "/relay.js"), "--port",
                                           "0", "--cert", cert_dir_ + "/kestrun-chat-cert.pem",
                                           "--key", cert_dir_ + "/kestrun-chat-key.pem"});
        return wait_for_port(*node, &port_, error);
    }
    // Port 0 lets the system choose a free port, which wait_for_port then reads back into port_.
    if (kind_ != Kind::OursShared)
        return wait_for_port(*spawn(program_, server_arguments(clients, 0)), &port_, error);

    // nats-server needs a port known beforehand, since both instances are told its address on
    // their command line. Its output is not parsed; it counts as started once it accepts a
    // connection.
    const quint16 nats_port = local_ports::free_port();
    spawn(QStringLiteral("nats-server"), {"-a", "127.0.0.1", "-p", QString::number(nats_port)});
    if (!wait_until([nats_port] { return accepts(nats_port); }, 10000)) {
        *error = QStringLiteral("nats-server did not start");
        return false;
    }
    const QStringList cluster{"--reuse-port", "--nats",
                              QStringLiteral("nats://127.0.0.1:%1").arg(nats_port)};
    // The order matters: the first instance takes port 0 and reports what it got, and the second
    // is then started on that very port. Both carry --reuse-port, without which the second could
    // not bind it.
    QProcess* first = spawn(program_, server_arguments(clients, 0) + cluster);
    if (!wait_for_port(*first, &port_, error))
        return false;
    quint16 second_port = 0;
    QProcess* second = spawn(program_, server_arguments(clients, port_) + cluster);
    if (!wait_for_port(*second, &second_port, error))
        return false;
    // Both have reached NATS and heard of each other before clients come.
    const bool linked = wait_until(
        [&] {
            // Each line shows that one instance has its own link to NATS, not that the two know
            // each other yet; the fixed pause after this wait leaves time for that.
            return first->peek(1 << 16).contains("NATS connected") &&
                   second->peek(1 << 16).contains("NATS connected");
        },
        10000);
    pause_ms(500);
    if (!linked)
        *error = QStringLiteral("instances did not reach nats-server");
    return linked;
}

void Relay::stop()
{
    // Last started goes first, so in the shared setup both servers stop before the nats-server
    // they depend on.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
        (*it)->terminate();
        // A process gets 5 s to end by itself after terminate(), then it is killed and given one
        // more second to be reaped, so that the next run starts without it.
        if (!(*it)->waitForFinished(5000))
            (*it)->kill();
        (*it)->waitForFinished(1000);
    }
    processes_.clear();
}

double Relay::cpu_seconds() const
{
    // Counts from each process's start, so callers take the difference of two readings. The
    // processes must still be running, as a finished QProcess has no process id to look up.
    double total = 0;
    for (const auto& process : processes_)
        total += process_cpu_seconds(process->processId());
    return total;
}

double Relay::peak_rss_mb() const
{
    double total = 0;
    // VmHWM is the kernel's high-water mark of resident memory, so one reading at the end covers
    // the whole run. With several processes the sum adds peaks that may have come at different
    // moments.
    for (const auto& process : processes_)
        total += process_memory_mb(process->processId(), "VmHWM");
    return total;
}

// The load client: every client a QWebSocket on this thread. Client i sits
// in room i % rooms; the first `senders` send.
class LoadClient {
  public:
    LoadClient(const Load& load, quint16 port, QString ca_file)
        : load_(load), port_(port), ca_file_(std::move(ca_file))
    {
        // One clock stamps both the sending and the receiving, as both happen in this process, so
        // latencies need no clock agreement with the relay.
        clock_.start();
    }

    bool connect_all();
    // Sends for this long, then waits for what is still on its way.
    void run(int seconds, const Relay& relay);
    Figures figures(const Relay& relay) const;

  private:
    void send_from(int sender);
    void on_received(int receiver, const QString& text);
    qint64 expected() const;

    // Held by reference: the Load must outlive the client. main keeps the loads in a vector that
    // does not change while runs go on.
    const Load& load_;
    quint16 port_;
    QString ca_file_;
    QElapsedTimer clock_;
    std::vector<std::unique_ptr<QWebSocket>> clients_;
    // Has clients x senders entries, so the third load takes 1,000 x 1,000 numbers of 8 bytes,
    // about 8 MB. This is the load client's memory and is not part of the relay's figure.
    std::vector<std::vector<qint64>> last_seq_; // [receiver][sender]
    std::vector<qint64> sent_;                  // per sender
    // One entry per accepted delivery, so its size also serves as the delivery count.
    std::vector<qint64> latencies_;             // ns
    qint64 reordered_ = 0;
    double window_s_ = 0;
    double relay_cpu_ = 0; // seconds, over the run and its drain
    double own_cpu_ = 0;
};

bool LoadClient::connect_all()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The certificate comes from a CA made for this program run, which no system store knows;
    // without adding it the handshakes would fail verification.
    tls.addCaCertificates(ca_file_);
    const QUrl url(QStringLiteral("wss://localhost:%1/").arg(port_));
    // Sized before any socket opens, because on_received indexes these tables without growing
    // them. Zero means nothing seen yet, which works because seq starts at 1.
    last_seq_.assign(static_cast<std::size_t>(load_.clients),
                     std::vector<qint64>(static_cast<std::size_t>(load_.senders), 0));
    sent_.assign(static_cast<std::size_t>(load_.senders), 0);
    // In batches, so the TLS handshakes stay within their time limits.
    for (int first = 0; first < load_.clients; first += 50) {
        const int last = std::min(load_.clients, first + 50);
        for (int i = first; i < last; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            socket->setSslConfiguration(tls);
            // The socket is also the context object, so the connection ends with it. The lambda
            // holds this, so the LoadClient must stay where it is while sockets live.
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived, socket.get(),
                             [this, i](const QString& text) { on_received(i, text); });
            socket->open(url);
            clients_.push_back(std::move(socket));
        }
        // Checks all clients so far, not just the new batch, so an earlier client that dropped
        // meanwhile also makes the connecting fail after 30 s.
        if (!wait_until(
                [&] {
                    return std::all_of(clients_.begin(), clients_.end(), [](const auto& s) {
                        return s->state() == QAbstractSocket::ConnectedState;
                    });
                },
                30000))
            return false;
    }
    for (int i = 0; i < load_.clients; ++i) {
        // Joining starts after the last client has connected. In the second load client 13 goes to
        // room 13 % 10 = 3, and send_from and expected() rely on the same rule.
        const QString& room = chat_protocol::room_names().at(i % load_.rooms);
        clients_[static_cast<std::size_t>(i)]->sendTextMessage(
            QString::fromUtf8(chat_protocol::write_join_room(room)));
    }
    // The counts of all these moves settle before the run.
    pause_ms(1000);
    return true;
}

void LoadClient::send_from(int sender)
{
    const auto s = static_cast<std::size_t>(sender);
    // Raised before sending, so the first symbol has seq 1 and expected() counts a symbol from the
    // moment it is handed to the socket.
    const qint64 seq = ++sent_[s];
    // Whole microseconds, as the message carries them; the fraction cut off here can make a
    // measured latency up to 1 us longer.
    const qint64 t_us = clock_.nsecsElapsed() / 1000;
    const QString& room = chat_protocol::room_names().at(sender % load_.rooms);
    clients_[s]->sendTextMessage(QString::fromUtf8(
        chat_protocol::write_cw(QStringLiteral("bench-%1").arg(sender), QStringLiteral("b"), room,
                                QStringLiteral("."), 20, {seq, t_us})));
}

// The frame as written by write_cw: the members are found by their keys.
qint64 member_number(const QString& text, QLatin1String key, qsizetype* end = nullptr)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return -1;
    qsizetype i = at + key.size();
    qint64 value = 0;
    while (i < text.size() && text.at(i).isDigit())
        value = value * 10 + text.at(i++).digitValue();
    if (end)
        *end = i;
    return value;
}

void LoadClient::on_received(int receiver, const QString& text)
{
    // The time is taken before the parsing, so the cost of searching the text does not count as
    // latency of the relay.
    const qint64 now_ns = clock_.nsecsElapsed();
    const qint64 sender = member_number(text, QLatin1String("\"client_id\": \"bench-"));
    const qint64 seq = member_number(text, QLatin1String("\"seq\": "));
    const qint64 t_us = member_number(text, QLatin1String("\"t\": "));
    // Messages of other kinds lack these keys and drop out here through the -1. The check against
    // senders also keeps the index into last_seq_ in range.
    if (sender < 0 || sender >= load_.senders || seq < 1 || t_us < 0)
        return;
    qint64& last = last_seq_[static_cast<std::size_t>(receiver)][static_cast<std::size_t>(sender)];
    // A repeated seq counts here as well as a late one. The highest seq is kept, so the arrivals
    // 1, 3, 2, 4 count one reorder, for the 2, and not another for the 4.
    if (seq <= last)
        ++reordered_;
    else
        last = seq;
    latencies_.push_back(now_ns - t_us * 1000);
}

qint64 LoadClient::expected() const
{
    qint64 total = 0;
    for (int s = 0; s < load_.senders; ++s) {
        const int room = s % load_.rooms;
        // Clients left over from the division go to the lowest rooms, as i % rooms places them.
        // The sender is one of its room's members, so its own echo is expected too: in the first
        // load a symbol counts 51 deliveries, in the second 200 / 10 = 20.
        const int members = load_.clients / load_.rooms + (room < load_.clients % load_.rooms);
        total += sent_[static_cast<std::size_t>(s)] * members;
    }
    return total;
}

void LoadClient::run(int seconds, const Relay& relay)
{
    // A 10 ms tick; each sender has its own slot in its period, so the
    // symbols are spread evenly, and a late tick catches up.
    const int ticks_per_period = 100 / load_.rate;
    const qint64 total_ticks = static_cast<qint64>(seconds) * 100;
    // Both CPU readings start after connect_all, which keeps the TLS handshakes and room joins out
    // of the cost per delivery.
    const double own_cpu_before = own_cpu_seconds();
    const double relay_cpu_before = relay.cpu_seconds();
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 done = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The + 1 makes tick 0 due at once. At 47 ms the count due is 4 + 1 = 5, ticks 0 to 4, so
        // a timer that fired late sends all it missed. The cap keeps a late last tick from sending
        // more than the planned number.
        const qint64 due = std::min(total_ticks, elapsed.elapsed() / 10 + 1);
        for (; done < due; ++done) {
            const int slot = static_cast<int>(done % ticks_per_period);
            // Senders spread over the slots by a stride, not in a block.
            for (int s = 0; s < load_.senders; ++s)
                if ((s * 7) % ticks_per_period == slot)
                    send_from(s);
        }
    });
    tick.start(10);
    // This wait also runs the event loop that the timer and sockets live on. The extra 60 s let an
    // overloaded machine finish its ticks late.
    wait_until([&] { return done >= total_ticks; }, (seconds + 60) * 1000);
    tick.stop();
    // Taken before the drain, so the rates are per second of sending and not diluted by the wait
    // for stragglers.
    window_s_ = static_cast<double>(elapsed.elapsed()) / 1000.0;
    // Ends as soon as the expected count is reached; if deliveries are missing it lasts the full
    // 15 s.
    wait_until([&] { return static_cast<qint64>(latencies_.size()) >= expected(); }, 15000);
    own_cpu_ = own_cpu_seconds() - own_cpu_before;
    relay_cpu_ = relay.cpu_seconds() - relay_cpu_before;
}

Figures LoadClient::figures(const Relay& relay) const
{
    Figures f;
    const double delivered = static_cast<double>(latencies_.size());
    f.ok = delivered > 0;
    f.p50 = percentile_ms(latencies_, 0.5);
    f.p99 = percentile_ms(latencies_, 0.99);
    f.max = percentile_ms(latencies_, 1.0);
    f.deliveries_per_s = delivered / window_s_;
    // The floor of 1 avoids dividing by zero when nothing was delivered.
    f.cpu_us_per_delivery = 1e6 * relay_cpu_ / std::max(1.0, delivered);
    // Read from the live processes, so figures() has to be called before the relay stops.
    f.peak_rss_mb = relay.peak_rss_mb();
    f.client_cpu_share = own_cpu_ / window_s_;
    // A reordered delivery counts once among the deliveries and again here.
    f.lost = expected() - (static_cast<qint64>(latencies_.size()) - reordered_);
    f.reordered = reordered_;
    return f;
}

struct RelayChoice {
    QString key;
    QString name;
    Relay::Kind kind;
    QString program;
};

Figures run_once(const Load& load, const RelayChoice& choice, const QString& cert_dir, int seconds,
                 QString* error)
{
    // Declared before the client, so it is destroyed after it: the sockets go first, then the
    // relay's processes. The figures are worked out before either.
    Relay relay(choice.kind, choice.program, cert_dir);
    if (!relay.start(load.clients, error))
        return {};
    LoadClient client(load, relay.port(), cert_dir + "/kestrun-chat-ca.pem");
    if (!client.connect_all()) {
        *error = QStringLiteral("could not connect every client");
        return {};
    }
    client.run(seconds, relay);
    return client.figures(relay);
}

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void print_row(const QString& name, const Figures& f)
{
    std::printf("  %-14s p50 %7.2f  p99 %8.2f  max %8.2f ms  %8.0f deliv/s  %6.1f us/deliv  "
                "peak RSS %6.1f MB  client CPU %3.0f %%  lost %lld  reordered %lld\n",
                qPrintable(name), f.p50, f.p99, f.max, f.deliveries_per_s, f.cpu_us_per_delivery,
                f.peak_rss_mb, 100 * f.client_cpu_share, static_cast<long long>(f.lost),
                static_cast<long long>(f.reordered));
    std::fflush(stdout);
}

// The medians of each figure over the repeats; losses and reorders summed.
Figures summary(const std::vector<Figures>& runs)
{
    // Each field gets its own median, so a summary row may take p50 from one run and p99 from
    // another.
    const auto med = [&runs](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : runs)
            values.push_back(f.*field);
        return median(values);
    };
    Figures s;
    s.ok = !runs.empty();
    s.p50 = med(&Figures::p50);
    s.p99 = med(&Figures::p99);
    s.max = med(&Figures::max);
    s.deliveries_per_s = med(&Figures::deliveries_per_s);
    s.cpu_us_per_delivery = med(&Figures::cpu_us_per_delivery);
    s.peak_rss_mb = med(&Figures::peak_rss_mb);
    s.client_cpu_share = med(&Figures::client_cpu_share);
    for (const Figures& f : runs) {
        s.lost += f.lost;
        s.reordered += f.reordered;
    }
    return s;
}

// Installs the relay's one package beside a copy of it, once per build folder.
bool prepare_node_relay(QString* error)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("npm")).isEmpty()) {
        *error = QStringLiteral("node or npm is missing");
        return false;
    }
    const QDir dir(QStringLiteral(NODE_RELAY_DIR));
    dir.mkpath(QStringLiteral("."));
    // QFile::copy does not overwrite, so the old copy must go first. Copying on each start means a
    // changed script is picked up without a new install.
    QFile::remove(dir.filePath(QStringLiteral("relay.js")));
    if (!QFile::copy(QStringLiteral(NODE_RELAY_SCRIPT), dir.filePath(QStringLiteral("relay.js")))) {
        *error = QStringLiteral("cannot copy the relay to ") + dir.path();
        return false;
    }
    // An installed package ends the work here, so later starts need neither npm's run nor the
    // network.
    if (QFile::exists(dir.filePath(QStringLiteral("node_modules/ws/package.json"))))
        return true;
    QProcess npm;
    npm.setWorkingDirectory(dir.path());
    npm.setProcessChannelMode(QProcess::MergedChannels);
    npm.start(QStringLiteral("npm"), {"install", "--no-audit", "--no-fund", "--no-save", "ws@8"});
    // Covers a failed start, an install of more than five minutes and an npm error alike; npm's
    // own output becomes the message.
    if (!npm.waitForFinished(300000) || npm.exitCode() != 0) {
        *error = QStringLiteral("npm install ws failed: ") + QString::fromUtf8(npm.readAll());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"seconds", "Sending time of each run.", "s", "10"},
                       {"repeats", "Runs of each relay under each load.", "n", "3"},
                       {"baseline", "Another build of kestrun-chat-server to compare.", "program"},
                       {"loads", "Which loads, of 1,2,3.", "list", "1,2,3"},
                       {"relays", "Which relays, of node,ours,ours2,baseline.", "list",
                        "node,ours,ours2,baseline"}});
    parser.process(app);
    // toInt() gives 0 for text that is not a number, which the clamp turns into 1.
    const int seconds = std::clamp(parser.value("seconds").toInt(), 1, 600);
    const int repeats = std::clamp(parser.value("repeats").toInt(), 1, 20);
    // Items are compared as exact text later, so a space after a comma keeps an item from
    // matching.
    const QStringList wanted_loads = parser.value("loads").split(',');
    const QStringList wanted_relays = parser.value("relays").split(',');
    // Done before any client exists, since the third load holds 1,000 sockets open in this
    // process.
    bench_figures::raise_descriptor_limit();

    const std::vector<Load> all_loads{
        {QStringLiteral("1 sender -> 50 receivers, 10/s"), 51, 1, 1, 10},
        {QStringLiteral("200 clients in 10 rooms, 2/s each"), 200, 10, 200, 2},
        {QStringLiteral("1,000 clients in 20 rooms, 1/s each"), 1000, 20, 1000, 1},
    };
    std::vector<RelayChoice> relays;
    QString error;
    if (wanted_relays.contains("node")) {
        // A relay whose tools are missing is reported and left out, and the others still run.
        if (prepare_node_relay(&error))
            relays.push_back({"node", "node ws", Relay::Kind::Node, {}});
        else
            std::printf("no Node relay: %s\n", qPrintable(error));
    }
    if (wanted_relays.contains("ours"))
        relays.push_back(
            {"ours", "ours x1", Relay::Kind::Ours, QStringLiteral(CHAT_SERVER_PROGRAM)});
    if (wanted_relays.contains("ours2")) {
        if (!QStandardPaths::findExecutable(QStringLiteral("nats-server")).isEmpty())
            relays.push_back(
                {"ours2", "ours x2", Relay::Kind::OursShared, QStringLiteral(CHAT_SERVER_PROGRAM)});
        else
            std::printf("no two-instance runs: nats-server is missing\n");
    }
    // baseline is in the default list, so this asks for the program as well; without --baseline it
    // is skipped silently.
    if (wanted_relays.contains("baseline") && parser.isSet("baseline"))
        relays.push_back(
            {"baseline", "baseline x1", Relay::Kind::Baseline, parser.value("baseline")});

    // Holds the CA, certificate and key for all runs and is deleted when main returns.
    QTemporaryDir certs;
    if (QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral(MAKE_CERT_SCRIPT), certs.path()}) != 0) {
        std::printf("could not make a certificate\n");
        return 1;
    }
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("chat relays over TLS on loopback, %d cores, load average %s; %d s per run, "
                "%d runs of each relay per load, alternating\n",
                static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)),
                loadavg.readAll().split(' ').mid(0, 3).join(' ').constData(), seconds, repeats);

    for (int l = 0; l < static_cast<int>(all_loads.size()); ++l) {
        if (!wanted_loads.contains(QString::number(l + 1)))
            continue;
        const Load& load = all_loads[static_cast<std::size_t>(l)];
        std::printf("\nload %d: %s\n", l + 1, qPrintable(load.name));
        std::map<QString, std::vector<Figures>> runs;
        // The repeats are the outer loop, so a slow spell of the machine falls on all relays and
        // not on all the runs of one.
        for (int r = 0; r < repeats; ++r) {
            for (const RelayChoice& relay : relays) {
                error.clear();
                const Figures f = run_once(load, relay, certs.path(), seconds, &error);
                // A failed run is reported and kept out of runs, so the medians may rest on fewer
                // runs than the heading says.
                if (!f.ok) {
                    std::printf("  %-14s failed: %s\n", qPrintable(relay.name), qPrintable(error));
                    continue;
                }
                print_row(relay.name + QStringLiteral(" #%1").arg(r + 1), f);
                runs[relay.key].push_back(f);
            }
        }
        std::printf(" medians of %d runs:\n", repeats);
        std::map<QString, Figures> medians;
        for (const RelayChoice& relay : relays) {
            if (runs[relay.key].empty())
                continue;
            medians[relay.key] = summary(runs[relay.key]);
            print_row(relay.name, medians[relay.key]);
        }
        // Gives -1 when either relay has no medians or the divisor is not positive, which prints
        // as -1.00x and means there is nothing to compare. Otherwise a value below 1 means the
        // first relay had the lower figure: 3 ms against 4 ms gives 0.75.
        const auto ratio = [&medians](const char* a, const char* b, double Figures::*field) {
            const auto x = medians.find(a);
            const auto y = medians.find(b);
            return x == medians.end() || y == medians.end() || y->second.*field <= 0
                       ? -1.0
                       : x->second.*field / y->second.*field;
        };
        std::printf("  ours x1 / node: p99 %.2fx, CPU per delivery %.2fx\n",
                    ratio("ours", "node", &Figures::p99),
                    ratio("ours", "node", &Figures::cpu_us_per_delivery));
        std::printf("  ours x2 / node: p99 %.2fx, CPU per delivery %.2fx\n",
                    ratio("ours2", "node", &Figures::p99),
                    ratio("ours2", "node", &Figures::cpu_us_per_delivery));
        std::printf("  ours x2 / ours x1: p99 %.2fx\n", ratio("ours2", "ours", &Figures::p99));
        std::printf("  ours x1 / baseline x1: p99 %.2fx, CPU per delivery %.2fx\n",
                    ratio("ours", "baseline", &Figures::p99),
                    ratio("ours", "baseline", &Figures::cpu_us_per_delivery));
    }
    return 0;
}
