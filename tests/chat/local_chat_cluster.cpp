// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_chat_cluster.h"

#include "support/local_ports.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

namespace {

// Runs a chat cluster as child processes on loopback. Starting picks all the ports first, then
// launches the nats-server nodes, then the chat instances, whose command line names all the nodes'
// client ports. An instance's printed output is gathered in its own string through a signal; both
// the readiness check and the lookup of the node it uses read that text. So callers must keep the
// event loop running for the answers to stay current.
constexpr int START_MS = 20000;

// Blocks for up to 200 ms per attempt. True means that something listens on the port, not which
// process it is.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// The pointer is null for an entry whose start was never reached, because an earlier one failed.
// The wait, up to 5 seconds, lets the process be reaped before its QProcess is destroyed.
void kill(QProcess* process)
{
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    }
}

} // namespace

LocalChatCluster::LocalChatCluster(Options options) : options_(std::move(options)) {}

LocalChatCluster::~LocalChatCluster()
{
    for (Instance& instance : instances_)
        kill(instance.process.get());
    for (Node& node : nodes_)
        kill(node.process.get());
}

bool LocalChatCluster::start(QString* error)
{
    // A node takes two ports and an instance one: 3 nodes and 2 instances need 2 * 3 + 2 = 8.
    const QList<quint16> ports = local_ports::free_ports(2 * options_.nodes + options_.instances);
    if (ports.size() != 2 * options_.nodes + options_.instances) {
        *error = QStringLiteral("no free ports");
        return false;
    }
    // Both vectors get their final size before any process starts, because the output handler of
    // an instance keeps a pointer into its element. Growing instances_ later would leave that
    // pointer dangling.
    nodes_.resize(static_cast<std::size_t>(options_.nodes));
    instances_.resize(static_cast<std::size_t>(options_.instances));
    int next = 0;
    for (Node& node : nodes_) {
        node.client_port = ports.at(next++);
        node.route_port = ports.at(next++);
    }
    // With 3 nodes, indexes 0 to 5 belong to the nodes. Two instances then take 6 and 7, or both
    // take 6 when the port is shared.
    for (Instance& instance : instances_)
        instance.port = options_.shared_port ? ports.at(2 * options_.nodes) : ports.at(next++);
    for (int i = 0; i < options_.nodes; ++i)
        if (!start_node(i, error))
            return false;
    for (int i = 0; i < options_.instances; ++i)
        if (!start_instance(i, error))
            return false;
    return true;
}

bool LocalChatCluster::start_node(int index, QString* error)
{
    const QString program = QStandardPaths::findExecutable(
        QStringLiteral("nats-server"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                        QStringLiteral("/usr/local/bin")});
    if (program.isEmpty()) {
        *error = QStringLiteral("nats-server is not installed (scripts/install-deps.sh --test)");
        return false;
    }
    Node& node = nodes_.at(static_cast<std::size_t>(index));
    QStringList routes;
    // A node lists the route ports of all the others, even those not started yet, which is why the
    // ports are handed out before the first launch. Node 0 of 3 names nodes 1 and 2.
    for (int j = 0; j < options_.nodes; ++j)
        if (j != index)
            routes << QStringLiteral("nats://127.0.0.1:%1")
                          .arg(nodes_.at(static_cast<std::size_t>(j)).route_port);
    node.process = std::make_unique<QProcess>();
    node.process->setProcessChannelMode(QProcess::MergedChannels);
    // Standard error is merged into standard output and both are discarded, so no pipe has to be
    // drained while the node runs.
    node.process->setStandardOutputFile(QProcess::nullDevice());
    node.process->start(program,
                        {"--addr", "127.0.0.1", "--port", QString::number(node.client_port),
                         "--server_name", QStringLiteral("node%1").arg(index), "--cluster_name",
                         "kestrun-test", "--cluster",
                         QStringLiteral("nats://127.0.0.1:%1").arg(node.route_port), "--routes",
                         routes.join(QLatin1Char(','))});
    // Being started only means that the program was executed; it opens its port later, so the port
    // is probed as well. Each of the two waits has its own 20 second limit.
    const quint16 port = node.client_port;
    if (!node.process->waitForStarted(START_MS) ||
        !QTest::qWaitFor([port] { return accepts(port); }, START_MS)) {
        *error = QStringLiteral("nats-server %1 did not start").arg(index);
        return false;
    }
    return true;
}

bool LocalChatCluster::start_instance(int index, QString* error)
{
    Instance& instance = instances_.at(static_cast<std::size_t>(index));
    instance.process = std::make_unique<QProcess>();
    instance.process->setProcessChannelMode(QProcess::MergedChannels);
    QProcess* process = instance.process.get();
    QString* output = &instance.output;
    // The handler appends whatever has arrived, and a line may come in pieces, so readers search
    // the whole accumulated text. The process is also the context object, which ends the
    // connection with it.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, output] { *output += QString::fromUtf8(process->readAll()); });
    process->start(options_.server_program,
                   QStringList{"--port", QString::number(instance.port), "--cert",
                               options_.cert_file, "--key", options_.key_file, "--nats",
                               nats_urls()} +
                       (options_.shared_port ? QStringList{"--reuse-port"} : QStringList{}) +
                       options_.server_arguments);
    // Both messages are required, in either order: listening alone would not show that a node was
    // reached. Waiting this way runs the event loop, which the output handler needs to fill the
    // string.
    if (!QTest::qWaitFor(
            [output] {
                return output->contains(QLatin1String("listening on")) &&
                       output->contains(QLatin1String("NATS connected to"));
            },
            START_MS)) {
        *error = QStringLiteral("instance %1 did not start: %2").arg(index).arg(*output);
        return false;
    }
    return true;
}

quint16 LocalChatCluster::instance_port(int instance) const
{
    return instances_.at(static_cast<std::size_t>(instance)).port;
}

qint64 LocalChatCluster::instance_pid(int instance) const
{
    // QProcess reports 0 once the process is no longer running, so take the id before killing it.
    return instances_.at(static_cast<std::size_t>(instance)).process->processId();
}

qint64 LocalChatCluster::node_pid(int node) const
{
    return nodes_.at(static_cast<std::size_t>(node)).process->processId();
}

QString LocalChatCluster::nats_urls() const
{
    QStringList urls;
    for (const Node& node : nodes_)
        urls << QStringLiteral("nats://127.0.0.1:%1").arg(node.client_port);
    return urls.join(QLatin1Char(','));
}

int LocalChatCluster::node_of(int instance) const
{
    // Matches first connections and reconnections alike. The last match wins: an instance that
    // printed node 0's port and later node 2's is reported on node 2. Without a match the port
    // stays 0, which no started node has, and the result is -1.
    static const QRegularExpression connected(
        QStringLiteral("NATS (?:re)?connected to nats://127\\.0\\.0\\.1:(\\d+)"));
    const QString& output = instances_.at(static_cast<std::size_t>(instance)).output;
    quint16 port = 0;
    for (auto it = connected.globalMatch(output); it.hasNext();)
        port = it.next().captured(1).toUShort();
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].client_port == port)
            return static_cast<int>(i);
    return -1;
}

QString LocalChatCluster::instance_output(int instance) const
{
    return instances_.at(static_cast<std::size_t>(instance)).output;
}

void LocalChatCluster::kill_node(int node)
{
    // The entry stays in the vector, so indexes and ports keep their meaning and nats_urls() still
    // lists the dead node.
    kill(nodes_.at(static_cast<std::size_t>(node)).process.get());
}

void LocalChatCluster::kill_instance(int instance)
{
    kill(instances_.at(static_cast<std::size_t>(instance)).process.get());
}
