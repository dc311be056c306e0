// SPDX-License-Identifier: GPL-3.0-or-later
// Remote CW over a jittery network. Two real programs (chat_peer: the whole
// start-up on the chat tab) and the companion server: the sender keys
// "VVV VVV", pauses, then "CQ CQ DE PY2AAA K" through the simulated paddle;
// the receiver reaches the server through a relay of our own that holds
// every frame towards it a random 0..J ms (uniform, order kept). Printed per
// speed and J: whether the receiver decoded the text exactly, its gaps
// between element starts against the sender's (from the sender's t), and the
// delay the playout added over the fastest the network allowed.
//   cw_jitter_bench [--mode timed|untimed] [--wpm 10,20,30,40] [--jitter 0,50,150]
//                   [--receiver PATH]   (another build's chat_peer, e.g. main's)
// untimed: the sender reaches the server through a relay that takes
// "timing": true out of the rooms messages, so it writes plain cw.
#include "program_sandbox.h"
#include "support/local_ports.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <random>

namespace {

constexpr double KEYER_GRAIN_MS = 12;
const QString WARM_UP = QStringLiteral("VVV VVV");
const QString TEXT = QStringLiteral("CQ CQ DE PY2AAA K");

const QHash<QChar, QString>& codes()
{
    static const QHash<QChar, QString> table = {
        {'A', ".-"},   {'C', "-.-."}, {'D', "-.."},  {'E', "."},    {'K', "-.-"},
        {'P', ".--."}, {'Q', "--.-"}, {'V', "...-"}, {'Y', "-.--"}, {'2', "..---"}};
    return table;
}

// Paddle script lines for text keyed from start_ms; returns the end time.
double key_text(const QString& text, double start_ms, double unit_ms, QByteArray& script)
{
    double at = start_ms;
    for (const QChar c : text) {
        if (c == ' ') {
            at += 4 * unit_ms; // 3 after the letter already, 7 in all
            continue;
        }
        // A press reaches the sender's keying engine when its paddle reader
        // thread wakes, which on a loaded machine can be late; the element it
        // starts then ends late too, shortening the gap after it: letter and
        // word gaps are keyed a little longer, or such a gap could fall below
        // three units (and the sender's own letters would run together).
        if (at > start_ms)
            at += KEYER_GRAIN_MS;
        for (const QChar symbol : codes().value(c)) {
            const bool dot = symbol == '.';
            script += QByteArray::number(qRound(at)) + (dot ? " 1 0\n" : " 0 1\n");
            // The keyer sounds a whole element once it started, so the paddle
            // is let go well inside it: the release has as much room to be read
            // late (before the element and its gap end, which would repeat the
            // element) as the next press has to find the keyer still busy.
            script += QByteArray::number(qRound(at + unit_ms * (dot ? 1.0 : 2.0))) + " 0 0\n";
            at += (dot ? 1 : 3) * unit_ms + unit_ms;
        }
        at += 2 * unit_ms;
    }
    return at;
}

// A wss:// relay between clients and the server: frames towards the client
// are held a random 0..jitter ms each, in order; "timing": true can be taken
// out of the rooms messages.
class JitterRelay final : public QObject {
  public:
    JitterRelay(const ProgramSandbox& sandbox, quint16 server_port, int jitter_ms,
                bool strip_timing)
        : server_(QStringLiteral("relay"), QWebSocketServer::SecureMode), server_port_(server_port),
          ca_file_(sandbox.ca_file()), jitter_ms_(jitter_ms), strip_timing_(strip_timing),
          random_(12345)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(QSslCertificate::fromPath(sandbox.cert_file()));
        QFile key(sandbox.key_file());
        key.open(QIODevice::ReadOnly);
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(config);
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QWebSocketServer::newConnection, this, &JitterRelay::accept);
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &JitterRelay::release);
        clock_.start();
    }
    quint16 port() const { return server_.serverPort(); }

  private:
    struct Held {
        double at_ms;
        QWebSocket* to;
        QString text;
    };

    void accept()
    {
        QWebSocket* down = server_.nextPendingConnection();
        auto* up = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, down);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(ca_file_, QSsl::Pem);
        up->setSslConfiguration(config);
        auto pending = std::make_shared<QStringList>();
        connect(down, &QWebSocket::textMessageReceived, up, [up, pending](const QString& t) {
            if (up->state() == QAbstractSocket::ConnectedState)
                up->sendTextMessage(t);
            else
                *pending << t;
        });
        connect(up, &QWebSocket::connected, up, [up, pending] {
            for (const QString& t : *pending)
                up->sendTextMessage(t);
            pending->clear();
        });
        connect(up, &QWebSocket::textMessageReceived, down, [this, down](QString text) {
            if (strip_timing_)
                text.replace(QStringLiteral(", \"timing\": true"), QString());
            hold(down, text);
        });
        connect(down, &QWebSocket::disconnected, up, [up] { up->close(); });
        up->open(QUrl(QStringLiteral("wss://localhost:%1/").arg(server_port_)));
    }

    void hold(QWebSocket* to, const QString& text)
    {
        std::uniform_real_distribution<double> extra(0.0, jitter_ms_);
        const double now = clock_.nsecsElapsed() / 1e6;
        // Order kept: never before the frame ahead of it.
        const double at = std::max(now + (jitter_ms_ > 0 ? extra(random_) : 0.0), last_at_);
        last_at_ = at;
        held_.push_back({at, to, text});
        if (held_.size() == 1)
            release();
    }

    void release()
    {
        const double now = clock_.nsecsElapsed() / 1e6;
        while (!held_.empty() && held_.front().at_ms <= now) {
            held_.front().to->sendTextMessage(held_.front().text);
            held_.front().to->flush();
            held_.pop_front();
        }
        if (!held_.empty())
            timer_.start(std::max(0, static_cast<int>(held_.front().at_ms - now)));
    }

    QWebSocketServer server_;
    quint16 server_port_;
    QString ca_file_;
    int jitter_ms_;
    bool strip_timing_;
    std::mt19937 random_;
    QElapsedTimer clock_;
    std::deque<Held> held_;
    double last_at_ = 0;
    QTimer timer_;
};

struct Run {
    QString error;
    QString decoded;
    QString sender_decoded;
    QString receiver_all;
    bool exact = false;
    int gaps = 0;
    int gaps_over_2ms = 0;
    double worst_gap_ms = 0;
    double added_p50_ms = -1;
    double added_p99_ms = -1;
};

bool run_until_done(QProcess& a, QProcess& b, int limit_ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (a.state() == QProcess::NotRunning && b.state() == QProcess::NotRunning)
            return true;
        QThread::msleep(1);
    }
    return false;
}

// The text's line among the decoded ones ("PY2AAA: ..."), without the nick.
QString decoded_text(const QString& cw)
{
    for (const QString& line : cw.split('\n')) {
        if (line.startsWith(QStringLiteral("PY2AAA: ")) && !line.contains(QStringLiteral("VVV")))
            return line.mid(8);
    }
    return cw.trimmed().replace('\n', " | ");
}

void measure_playout(const QJsonArray& playout, int warm_up_symbols, Run& run)
{
    // Only the text's symbols: after the warm-up burst.
    std::vector<double> t, play, lag;
    for (qsizetype i = warm_up_symbols; i < playout.size(); ++i) {
        const QJsonArray s = playout.at(i).toArray();
        if (!s.at(2).toBool())
            return; // untimed: no sender times to compare with
        t.push_back(s.at(3).toDouble() / 1000.0);
        play.push_back(s.at(1).toDouble());
        lag.push_back(s.at(0).toDouble() - t.back());
    }
    if (t.size() < 2)
        return;
    const double base = *std::min_element(lag.begin(), lag.end());
    std::vector<double> added;
    for (size_t i = 0; i < t.size(); ++i) {
        added.push_back((play[i] - t[i] - base) * 1000.0);
        if (i == 0)
            continue;
        const double error = std::abs((play[i] - play[i - 1]) - (t[i] - t[i - 1])) * 1000.0;
        ++run.gaps;
        run.gaps_over_2ms += error > 2.0 ? 1 : 0;
        run.worst_gap_ms = std::max(run.worst_gap_ms, error);
    }
    std::sort(added.begin(), added.end());
    // Nearest rank.
    const auto rank = [&](double p) {
        const auto r = static_cast<size_t>(std::ceil(p * static_cast<double>(added.size())));
        return added[std::max<size_t>(r, 1) - 1];
    };
    run.added_p50_ms = rank(0.50);
    run.added_p99_ms = rank(0.99);
}

Run run_one(const QString& receiver_program, bool timed, int wpm, int jitter_ms)
{
    Run run;
    ProgramSandbox sender_box;
    ProgramSandbox receiver_box;
    if (!sender_box.make_certificate()) {
        run.error = "no certificate";
        return run;
    }
    const quint16 port = local_ports::free_port();
    QProcess server;
    server.setProcessEnvironment(sender_box.environment());
    server.start(CHAT_SERVER_PROGRAM, {"--port", QString::number(port), "--cert",
                                       sender_box.cert_file(), "--key", sender_box.key_file()});
    if (!server.waitForReadyRead(20000)) {
        run.error = "server did not start";
        return run;
    }
    JitterRelay to_receiver(sender_box, port, jitter_ms, false);
    JitterRelay to_sender(sender_box, port, 0, !timed);

    const double unit_ms = 1200.0 / wpm;
    QByteArray script = "0 plug\n";
    const double start_ms = 6000;
    double end = key_text(WARM_UP, start_ms, unit_ms, script);
    end = key_text(TEXT, end + std::max(3000.0, 30 * unit_ms), unit_ms, script);
    const QString script_file = sender_box.path("paddle.txt");
    QFile(script_file).open(QIODevice::WriteOnly);
    {
        QFile f(script_file);
        f.open(QIODevice::WriteOnly);
        f.write(script);
    }
    // Both programs key and listen at the speed under test; the paddle
    // script above is paced for it.
    const QByteArray speed = "wpm=" + QByteArray::number(wpm) + "\n";
    sender_box.write_settings(
        ProgramSandbox::chat_settings(to_sender.port(), sender_box.ca_file()) + speed +
        "cw_nickname=PY2AAA\n");
    receiver_box.write_settings(
        ProgramSandbox::chat_settings(to_receiver.port(), sender_box.ca_file()) + speed +
        "cw_nickname=RX\n");
    const double seconds = (end + 40 * unit_ms + 2000) / 1000.0;

    QProcess receiver;
    receiver.setProcessEnvironment(receiver_box.environment());
    receiver.start(receiver_program, {"--out", receiver_box.path("report.json"), "--tab", "3",
                                      "--seconds", QString::number(seconds + 1.0)});
    QProcessEnvironment env = sender_box.environment();
    env.insert("LD_PRELOAD", FAKE_HIDAPI_LIBRARY);
    env.insert("FAKE_HIDAPI_SCRIPT", script_file);
    QProcess sender;
    sender.setProcessEnvironment(env);
    sender.start(CHAT_PEER, {"--out", sender_box.path("report.json"), "--tab", "3", "--seconds",
                             QString::number(seconds)});
    if (!run_until_done(sender, receiver, static_cast<int>(seconds * 1000) + 60000))
        run.error = "programs did not finish";
    server.terminate();
    server.waitForFinished(5000);
    const QJsonObject sent = ProgramSandbox::read_json(sender_box.path("report.json"));
    run.sender_decoded = sent.value("cw").toString().trimmed().replace('\n', " | ");
    const QJsonObject report = ProgramSandbox::read_json(receiver_box.path("report.json"));
    run.receiver_all = report.value("cw").toString().trimmed().replace('\n', " | ");
    run.decoded = decoded_text(report.value("cw").toString());
    run.exact = run.decoded == TEXT;
    int warm_up_symbols = 0;
    for (const QChar c : WARM_UP)
        warm_up_symbols += static_cast<int>(codes().value(c).size());
    measure_playout(report.value("playout").toArray(), warm_up_symbols, run);
    return run;
}

QList<int> numbers(const QString& list)
{
    QList<int> out;
    for (const QString& n : list.split(',', Qt::SkipEmptyParts))
        out << n.toInt();
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"mode", "timed or untimed", "mode", "timed"},
                       {"wpm", "speeds", "list", "10,20,30,40"},
                       {"jitter", "J values in ms", "list", "0,50,150"},
                       {"receiver", "the receiving chat_peer", "path", CHAT_PEER},
                       {"verbose", "print both programs' decoded lines"}});
    parser.process(app);
    const bool timed = parser.value("mode") == QLatin1String("timed");
    const QString receiver = parser.value("receiver");
    const bool verbose = parser.isSet("verbose");
    std::printf("receiver %s, sender %s\n", qPrintable(receiver),
                timed ? "with timing" : "without timing (plain cw)");
    std::printf("%4s %6s  %-5s %-28s %5s %8s %10s %13s %10s\n", "WPM", "J ms", "exact", "decoded",
                "gaps", ">2 ms", "worst gap", "added p50", "added p99");
    for (int jitter : numbers(parser.value("jitter"))) {
        for (int wpm : numbers(parser.value("wpm"))) {
            const Run r = run_one(receiver, timed, wpm, jitter);
            std::printf("%4d %6d  %-5s %-28s %5d %8d %7.1f ms %10.1f ms %7.1f ms %s\n", wpm, jitter,
                        r.exact ? "yes" : "NO", qPrintable(r.decoded.left(28)), r.gaps,
                        r.gaps_over_2ms, r.worst_gap_ms, r.added_p50_ms, r.added_p99_ms,
                        qPrintable(r.error));
            if (verbose)
                std::printf("     sender decoded: %s\n     receiver decoded: %s\n",
                            qPrintable(r.sender_decoded), qPrintable(r.receiver_all));
            std::fflush(stdout);
        }
    }
    return 0;
}
