// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for chat server instances joined through NATS, over TLS on loopback:
//  1. 200 clients across two instances (rooms of 10: 5 on each instance),
//     10 symbols/s each for 10 s: relay latency p50/p99 between clients on
//     one instance and between clients on different instances, in the same
//     run; CPU per delivery on each instance and in the NATS nodes;
//  2. one instance sending, the other with no members: CPU per message an
//     instance takes from NATS only to find nobody to give it to;
//  3. the same load as 1 on one instance alone (no --nats, or the program
//     given with --alone-program, e.g. a build from before the cluster);
//  4. from those figures, how many instances and NATS nodes 10,000 clients
//     at 10 symbols/s in rooms of 50 would need.
// Every process is its own (the real kestrun-chat-server, nats-server), so
// its CPU is its own; the clients share this process and one thread.
//
//   chat_cluster_bench [--clients 200] [--rate 10] [--seconds 10] [--room-size 10]
//                      [--alone-program PATH]
#include "bench_figures.h"
#include "chat/chat_protocol.h"
#include "local_chat_cluster.h"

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
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using bench_figures::own_cpu_seconds;
using bench_figures::pause_ms;
using bench_figures::percentile_ms;
using bench_figures::process_cpu_seconds;
using bench_figures::raise_descriptor_limit;
using bench_figures::wait_until;

const QString CLIENT_ID = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");

// Where a client sits: the port of its instance (index `instance` among the
// ports given to the run) and its room.
struct Seat {
    int instance;
    int room;
};

struct Figures {
    std::vector<qint64> same;           // latencies in ns, receiver on the sender's instance
    std::vector<qint64> cross;          // receiver on another instance
    std::vector<std::size_t> delivered; // per instance, to its clients
    std::size_t sent = 0;
    std::size_t expected = 0;
    double seconds = 0;
    std::vector<double> instance_cpu; // seconds
    double nats_cpu = 0;
    double own_cpu = 0;
};

// One load run: clients seated as given, those marked as senders sending
// `rate` symbols/s each for `seconds`. Each symbol carries its number in the
// nick ("s123"), so a receiver can tell when and from which instance it was sent.
class Run {
  public:
    Run(QList<quint16> ports, QList<qint64> instance_pids, QList<qint64> nats_pids, QString ca_file)
        : ports_(std::move(ports)), instance_pids_(std::move(instance_pids)),
          nats_pids_(std::move(nats_pids)), ca_file_(std::move(ca_file))
    {
        clock_.start();
    }

    bool go(const std::vector<Seat>& seats, const std::vector<bool>& sends, int rate, int seconds,
            Figures& figures);

  private:
    bool open(const std::vector<Seat>& seats, Figures& figures);
    void on_received(const QString& text, int instance, Figures& figures);
    double nats_cpu() const;

    QList<quint16> ports_;
    QList<qint64> instance_pids_;
    QList<qint64> nats_pids_;
    QString ca_file_;
    QElapsedTimer clock_;
    std::vector<std::unique_ptr<QWebSocket>> clients_;
    std::vector<qint64> sent_at_;
    std::vector<int> sent_from_;
};

double Run::nats_cpu() const
{
    double total = 0;
    for (qint64 pid : nats_pids_)
        total += process_cpu_seconds(pid);
    return total;
}

void Run::on_received(const QString& text, int instance, Figures& figures)
{
    static const QLatin1String marker("\"nick\": \"s");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return;
    const qsizetype start = at + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char('"'), start);
    bool ok = false;
    const qlonglong seq = QStringView(text).mid(start, end - start).toLongLong(&ok);
    if (!ok || seq < 0 || seq >= static_cast<qlonglong>(sent_at_.size()))
        return;
    const auto s = static_cast<std::size_t>(seq);
    const qint64 latency = clock_.nsecsElapsed() - sent_at_[s];
    (sent_from_[s] == instance ? figures.same : figures.cross).push_back(latency);
    ++figures.delivered[static_cast<std::size_t>(instance)];
}

bool Run::open(const std::vector<Seat>& seats, Figures& figures)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ca_file_);
    for (std::size_t first = 0; first < seats.size(); first += 50) {
        const std::size_t last = std::min(seats.size(), first + 50);
        for (std::size_t i = first; i < last; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            socket->setSslConfiguration(tls);
            const int instance = seats[i].instance;
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived, socket.get(),
                             [this, instance, &figures](const QString& text) {
                                 on_received(text, instance, figures);
                             });
            socket->open(
                QUrl(QStringLiteral("wss://localhost:%1/").arg(ports_.at(seats[i].instance))));
            clients_.push_back(std::move(socket));
        }
        if (!wait_until(
                [&] {
                    return std::all_of(clients_.begin(), clients_.end(), [](const auto& s) {
                        return s->state() == QAbstractSocket::ConnectedState;
                    });
                },
                30000))
            return false;
    }
    for (std::size_t i = 0; i < seats.size(); ++i)
        clients_[i]->sendTextMessage(QString::fromUtf8(
            chat_protocol::write_join_room(chat_protocol::room_names().at(seats[i].room))));
    pause_ms(2500); // the moves and the counts settle on every instance
    return true;
}

bool Run::go(const std::vector<Seat>& seats, const std::vector<bool>& sends, int rate, int seconds,
             Figures& figures)
{
    figures.delivered.assign(static_cast<std::size_t>(ports_.size()), 0);
    if (!open(seats, figures)) {
        std::printf("  could not connect the clients\n");
        return false;
    }
    std::vector<int> room_size(static_cast<std::size_t>(chat_protocol::room_names().size()), 0);
    for (const Seat& seat : seats)
        ++room_size[static_cast<std::size_t>(seat.room)];

    const int ticks_per_period = std::max(1, 100 / rate);
    const qint64 total_ticks = static_cast<qint64>(seconds) * 100;
    std::vector<double> cpu_before;
    for (qint64 pid : instance_pids_)
        cpu_before.push_back(process_cpu_seconds(pid));
    const double nats_before = nats_cpu();
    const double own_before = own_cpu_seconds();
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 done_ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 due = std::min(total_ticks, elapsed.elapsed() / 10 + 1);
        for (; done_ticks < due; ++done_ticks) {
            const auto slot = static_cast<std::size_t>(done_ticks % ticks_per_period);
            for (std::size_t i = slot; i < seats.size();
                 i += static_cast<std::size_t>(ticks_per_period)) {
                if (!sends[i])
                    continue;
                sent_at_.push_back(clock_.nsecsElapsed());
                sent_from_.push_back(seats[i].instance);
                figures.expected +=
                    static_cast<std::size_t>(room_size[static_cast<std::size_t>(seats[i].room)]);
                const QString nick = QStringLiteral("s%1").arg(sent_at_.size() - 1);
                clients_[i]->sendTextMessage(QString::fromUtf8(chat_protocol::write_cw(
                    CLIENT_ID, nick, chat_protocol::room_names().at(seats[i].room), ".", 20)));
            }
        }
    });
    tick.start(10);
    wait_until([&] { return done_ticks >= total_ticks; }, (seconds + 30) * 1000);
    tick.stop();
    figures.seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    wait_until([&] { return figures.same.size() + figures.cross.size() >= figures.expected; },
               10000);
    for (int i = 0; i < instance_pids_.size(); ++i)
        figures.instance_cpu.push_back(process_cpu_seconds(instance_pids_.at(i)) -
                                       cpu_before[static_cast<std::size_t>(i)]);
    figures.nats_cpu = nats_cpu() - nats_before;
    figures.own_cpu = own_cpu_seconds() - own_before;
    figures.sent = sent_at_.size();
    clients_.clear();
    pause_ms(500);
    return true;
}

void print_latency(const char* what, const std::vector<qint64>& latencies)
{
    std::printf("  %-26s %8zu deliveries  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n", what,
                latencies.size(), percentile_ms(latencies, 0.5), percentile_ms(latencies, 0.99),
                percentile_ms(latencies, 1.0));
}

void print_delivery(const Figures& f)
{
    const std::size_t delivered = f.same.size() + f.cross.size();
    std::printf("  sent %zu symbols in %.1f s; delivered %zu of %zu (%.2f %%); this process "
                "%.0f %% of a core\n",
                f.sent, f.seconds, delivered, f.expected,
                100.0 * static_cast<double>(delivered) /
                    static_cast<double>(std::max<std::size_t>(1, f.expected)),
                100.0 * f.own_cpu / f.seconds);
}

// Seats for `clients` clients in rooms of `room_size`, each room split
// evenly over `instances` instances.
std::vector<Seat> spread(int clients, int room_size, int instances)
{
    std::vector<Seat> seats;
    for (int i = 0; i < clients; ++i)
        seats.push_back({i % instances,
                         (i / room_size) % static_cast<int>(chat_protocol::room_names().size())});
    return seats;
}

QList<qint64> pids_of_nodes(const LocalChatCluster& cluster, int nodes)
{
    QList<qint64> pids;
    for (int i = 0; i < nodes; ++i)
        pids << cluster.node_pid(i);
    return pids;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"clients", "Clients over the two instances.", "n", "200"},
                       {"rate", "Symbols per second each client sends (1..100).", "n", "10"},
                       {"seconds", "Length of each run.", "s", "10"},
                       {"room-size", "Clients per room.", "n", "10"},
                       {"alone-program", "Server program for the one-instance run.", "path",
                        QStringLiteral(CHAT_SERVER_PROGRAM)}});
    parser.process(app);
    const int clients = std::max(20, parser.value("clients").toInt());
    const int rate = std::clamp(parser.value("rate").toInt(), 1, 100);
    const int seconds = std::clamp(parser.value("seconds").toInt(), 1, 120);
    const int room_size = std::clamp(parser.value("room-size").toInt(), 2, clients);
    raise_descriptor_limit();

    QTemporaryDir dir;
    if (QProcess::execute(QStringLiteral("bash"), {QStringLiteral(MAKE_CERT_SCRIPT), dir.path()}) !=
        0) {
        std::printf("could not make a certificate\n");
        return 1;
    }
    const QString ca = dir.filePath("kestrun-chat-ca.pem");
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("chat cluster over TLS on loopback: 2 instances, 3 NATS nodes (%d cores here, "
                "load average %s)\n",
                static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)),
                loadavg.readAll().split(' ').mid(0, 3).join(' ').constData());

    LocalChatCluster::Options options;
    options.server_program = QStringLiteral(CHAT_SERVER_PROGRAM);
    options.cert_file = dir.filePath("kestrun-chat-cert.pem");
    options.key_file = dir.filePath("kestrun-chat-key.pem");
    options.server_arguments = {"--max-connections", QString::number(clients + 100), "--max-per-ip",
                                QString::number(clients + 100)};
    LocalChatCluster cluster(options);
    QString error;
    if (!cluster.start(&error)) {
        std::printf("the cluster did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QList<quint16> ports{cluster.instance_port(0), cluster.instance_port(1)};
    const QList<qint64> instance_pids{cluster.instance_pid(0), cluster.instance_pid(1)};
    const QList<qint64> nats_pids = pids_of_nodes(cluster, 3);

    // 1. The load over two instances.
    std::printf(
        "\n1. %d clients, rooms of %d split over both instances, %d symbols/s each, %d s:\n",
        clients, room_size, rate, seconds);
    Figures both;
    {
        Run run(ports, instance_pids, nats_pids, ca);
        if (!run.go(spread(clients, room_size, 2),
                    std::vector<bool>(static_cast<std::size_t>(clients), true), rate, seconds,
                    both))
            return 1;
    }
    print_delivery(both);
    print_latency("same instance", both.same);
    print_latency("across instances", both.cross);
    double instance_us = 0;
    for (int i = 0; i < 2; ++i) {
        const double per = 1e6 * both.instance_cpu[static_cast<std::size_t>(i)] /
                           static_cast<double>(std::max<std::size_t>(
                               1, both.delivered[static_cast<std::size_t>(i)]));
        instance_us += per / 2;
        std::printf("  instance %d: %.0f %% of a core, %zu deliveries to its clients, %.1f us per "
                    "delivery\n",
                    i, 100.0 * both.instance_cpu[static_cast<std::size_t>(i)] / both.seconds,
                    both.delivered[static_cast<std::size_t>(i)], per);
    }
    // Every symbol goes into NATS once and out to the one other instance.
    const double nats_messages = 2.0 * static_cast<double>(both.sent);
    const double nats_us = 1e6 * both.nats_cpu / nats_messages;
    std::printf("  NATS (3 nodes together): %.0f %% of a core, %.1f us per message in or out "
                "(%zu in, %zu out)\n",
                100.0 * both.nats_cpu / both.seconds, nats_us, both.sent, both.sent);

    // 2. Messages an instance takes from NATS for nobody.
    std::printf("\n2. %d clients on instance 0 alone, the same rates; instance 1 has no members:\n",
                clients / 2);
    Figures idle;
    {
        Run run(ports, instance_pids, nats_pids, ca);
        std::vector<Seat> seats = spread(clients / 2, room_size, 1);
        if (!run.go(seats, std::vector<bool>(seats.size(), true), rate, seconds, idle))
            return 1;
    }
    const double inbound_us =
        1e6 * idle.instance_cpu[1] / static_cast<double>(std::max<std::size_t>(1, idle.sent));
    std::printf("  instance 1: %.1f %% of a core for %zu messages, %.1f us per message taken "
                "from NATS\n",
                100.0 * idle.instance_cpu[1] / idle.seconds, idle.sent, inbound_us);

    // 3. The same load on one instance alone.
    std::printf("\n3. the load of 1 on one instance alone (%s):\n",
                qPrintable(parser.value("alone-program")));
    Figures alone;
    {
        QProcess server;
        server.start(parser.value("alone-program"),
                     {"--port", "0", "--max-connections", QString::number(clients + 100),
                      "--max-per-ip", QString::number(clients + 100), "--cert", options.cert_file,
                      "--key", options.key_file});
        const QRegularExpression listening(
            QStringLiteral("listening on wss://127\\.0\\.0\\.1:(\\d+)/"));
        QRegularExpressionMatch match;
        if (!wait_until(
                [&] {
                    return (match = listening.match(QString::fromUtf8(server.peek(4096))))
                        .hasMatch();
                },
                10000)) {
            std::printf("  the server did not start\n");
            return 1;
        }
        Run run({match.captured(1).toUShort()}, {server.processId()}, {}, ca);
        if (!run.go(spread(clients, room_size, 1),
                    std::vector<bool>(static_cast<std::size_t>(clients), true), rate, seconds,
                    alone))
            return 1;
        server.kill();
        server.waitForFinished(5000);
    }
    print_delivery(alone);
    print_latency("one instance", alone.same);
    const double alone_us = 1e6 * alone.instance_cpu[0] /
                            static_cast<double>(std::max<std::size_t>(1, alone.delivered[0]));
    std::printf("  instance: %.0f %% of a core, %.1f us per delivery\n",
                100.0 * alone.instance_cpu[0] / alone.seconds, alone_us);

    // 4. Sizing. Per instance of K: deliveries 5,000,000/K per s at the cost
    // per delivery of run 1 (which holds its own clients' messages and the
    // NATS ones of its members' rooms), plus every other instance's messages
    // taken from NATS (all rooms have members on every instance when 50
    // members are spread over a few instances) at the cost of run 2.
    const double messages = 10000.0 * 10.0;
    const double deliveries = messages * 50.0;
    const double budget = 0.6; // of a core per instance: headroom for bursts and a lost peer
    std::printf("\n4. 10,000 clients at 10 symbols/s in rooms of 50: %.0f messages/s, %.0f "
                "deliveries/s\n",
                messages, deliveries);
    const double inbound_cores = messages * inbound_us / 1e6;
    const double delivery_cores = deliveries * instance_us / 1e6;
    std::printf("  instances: deliveries take %.1f cores in all; each instance also takes every "
                "message from NATS, %.2f of a core\n",
                delivery_cores, inbound_cores);
    if (inbound_cores >= budget) {
        // Rooms of 50 spread over the instances have members on nearly every
        // one, so taking only the rooms with members would not help; the
        // rooms themselves would have to be placed on instances.
        std::printf("  -> at this cost an instance cannot take every room's messages within "
                    "%.0f %% of a core, however many instances share the deliveries: rooms would "
                    "have to be placed on groups of instances\n",
                    100 * budget);
    } else {
        const int k = static_cast<int>(std::ceil(delivery_cores / (budget - inbound_cores)));
        const int instances = k + 1; // one more, to lose one
        const double out = messages * (instances - 1);
        const double nats_cores = (messages + out) * nats_us / 1e6;
        const int nodes = std::max(3, static_cast<int>(std::ceil(nats_cores / budget)) + 1);
        std::printf("  -> %d instances at %.0f %% of a core or less (%d + 1 to lose one), about "
                    "%.0f clients each\n",
                    instances, 100 * budget, k, 10000.0 / instances);
        std::printf("  -> NATS: %.0f messages/s in, %.0f out, %.1f cores in all: %d nodes "
                    "(3 at least, to lose one)\n",
                    messages, out, nats_cores, nodes);
    }
    return 0;
}
