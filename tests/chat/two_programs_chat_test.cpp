// SPDX-License-Identifier: GPL-3.0-or-later
// Two operators on one machine, each with their own Kestrun, both connected
// over TLS to the companion server in the same room. What one keys with the
// (simulated) paddle on the chat tab reaches the other as symbols, is played
// there at the sender's speed and decoded into "{nick}: {text}"; a text
// message comes back to both chat views through the server.
#include "../app/raw_audio.h"
#include "support/local_ports.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool wait_for_port(quint16 port)
{
    for (int i = 0; i < 100; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        QTest::qWait(100);
    }
    return false;
}

void write_file(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QJsonObject read_report(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TwoProgramsChatTest : public QObject {
    Q_OBJECT
  private slots:
    void keying_and_text_reach_the_other_program()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(QProcess::execute("bash", {MAKE_CERT, dir.path()}), 0);
        const quint16 port = local_ports::free_port();
        QProcess server;
        server.start(CHAT_SERVER, {"--host", "127.0.0.1", "--port", QString::number(port), "--cert",
                                   dir.filePath("kestrun-chat-cert.pem"), "--key",
                                   dir.filePath("kestrun-chat-key.pem")});
        QVERIFY(server.waitForStarted());
        QVERIFY(wait_for_port(port));

        auto settings = [&](const QString& who, const QString& nick) {
            QDir(dir.path()).mkpath(who + "/kestrun");
            write_file(dir.filePath(who + "/kestrun/Quorvel.conf"),
                       QStringLiteral("[General]\nchat_server_url=wss://localhost:%1/\n"
                                      "chat_ca_file=%2\ncw_nickname=%3\n")
                           .arg(port)
                           .arg(dir.filePath("kestrun-chat-ca.pem"), nick)
                           .toUtf8());
        };
        settings("sender", "PY2AAA");
        settings("receiver", "PU3BBB");
        // The sender keys K (dash, dot, dash) on the chat tab at 20 WPM.
        write_file(dir.filePath("paddle.txt"),
                   "0 plug\n4000 0 1\n4020 0 0\n4300 1 0\n4320 0 0\n4500 0 1\n4520 0 0\n");

        auto start_peer = [&](QProcess& peer, const QString& who, const QStringList& args,
                              bool paddle) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_CONFIG_HOME", dir.filePath(who));
            env.insert("SDL_AUDIODRIVER", "disk");
            env.insert("SDL_DISKAUDIOFILE", dir.filePath(who + ".raw"));
            if (paddle) {
                env.insert("LD_PRELOAD", FAKE_HIDAPI_LIBRARY);
                env.insert("FAKE_HIDAPI_SCRIPT", dir.filePath("paddle.txt"));
            }
            peer.setProcessEnvironment(env);
            peer.setProcessChannelMode(QProcess::ForwardedChannels);
            peer.start(CHAT_PEER,
                       QStringList{"--out", dir.filePath(who + ".json"), "--seconds", "9"} + args);
            QVERIFY(peer.waitForStarted());
        };
        QProcess sender, receiver;
        start_peer(sender, "sender",
                   {"--tab", "3", "--message", "hello there", "--message-at", "3000"}, true);
        start_peer(receiver, "receiver", {"--tab", "0"}, false);
        QVERIFY(sender.waitForFinished(60000));
        QVERIFY(receiver.waitForFinished(60000));
        QCOMPARE(sender.exitCode(), 0);
        QCOMPARE(receiver.exitCode(), 0);
        server.terminate();
        server.waitForFinished();

        const QJsonObject sent = read_report(dir.filePath("sender.json"));
        const QJsonObject got = read_report(dir.filePath("receiver.json"));
        QCOMPARE(sent["status"].toString(), QStringLiteral("Online"));
        QCOMPARE(got["status"].toString(), QStringLiteral("Online"));
        // Symbols: shown on both sides, decoded on both sides under the sender's nick.
        QCOMPARE(sent["rx_tx"].toString(), QStringLiteral("-\n.\n-"));
        QCOMPARE(got["rx_tx"].toString(), QStringLiteral("-\n.\n-"));
        QCOMPARE(sent["cw"].toString(), QStringLiteral("PY2AAA: K\n"));
        QCOMPARE(got["cw"].toString(), QStringLiteral("PY2AAA: K\n"));
        // The text message came back through the server to both chat views.
        QVERIFY2(sent["chat"].toString().contains("PY2AAA: hello there"),
                 qPrintable(sent["chat"].toString()));
        QVERIFY2(got["chat"].toString().contains("PY2AAA: hello there"),
                 qPrintable(got["chat"].toString()));

        // The receiver played the symbols at the sender's speed (20 WPM).
        const std::vector<RawTone> tones =
            split_tones(read_raw_samples(dir.filePath("receiver.raw")));
        QString found;
        for (const RawTone& tone : tones)
            found += QString::number(tone.length) + " ";
        QVERIFY2(tones.size() == 3, qPrintable(found));
        QVERIFY2(qAbs(tones[0].length - 7938) <= 1, qPrintable(found));
        QVERIFY2(qAbs(tones[1].length - 2646) <= 1, qPrintable(found));
        QVERIFY2(qAbs(tones[2].length - 7938) <= 1, qPrintable(found));
    }
};

QTEST_GUILESS_MAIN(TwoProgramsChatTest)
#include "two_programs_chat_test.moc"
