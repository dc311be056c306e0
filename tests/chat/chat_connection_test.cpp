// SPDX-License-Identifier: GPL-3.0-or-later
// The connection on its network thread, against the real companion server and
// against a bare peer that sends whatever the test wants, all over TLS on
// loopback. Every test also checks the shape of the whole event stream: each
// attempt is "connecting" followed by either "online", "connected_server",
// messages, "offline", "server_disconnected", or by "offline",
// "server_disconnected" alone; so a failure reported twice, a message after a
// failure, or a lost notice all show.
#include "chat/chat_connection.h"
#include "chat/chat_protocol.h"
#include "chat_server.h"
#include "chat_test_peer.h"
#include "test_certificate.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocketServer>

#include <QThread>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>

using chat_protocol::Incoming;

namespace {

// An upper bound, not a delay: the waiting macros return as soon as their condition holds, so a
// passing run doesn't pay for a generous value.
constexpr int WAIT_MS = 20000;
// The id that options() gives a client. OTHER_ID belongs to the second client and to the frames of
// chat_frame(), so those don't look like the client's own.
const QString OWN_ID = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");
const QString OTHER_ID = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Gives one line of text per message, such as "rooms:2,0,0", "chat:PY2:hello" or "cw:-:25:K1ABC".
// No result starts with "status:" or "notice:", so messages stay distinct from the other events in
// Probe's list.
QString describe(const Incoming& m)
{
    switch (m.kind) {
    case Incoming::Kind::Rooms:
        return QStringLiteral("rooms:") + m.room_counts.join(',');
    case Incoming::Kind::Chat:
        return QStringLiteral("chat:%1:%2").arg(m.nick, m.message);
    case Incoming::Kind::Cw:
        return QStringLiteral("cw:%1:%2:%3").arg(m.symbol).arg(m.wpm).arg(m.nick);
    // Another kind still goes into the list as text, so an exact comparison of events fails
    // visibly instead of missing it.
    default:
        return QStringLiteral("unexpected verdict");
    }
}

// One letter per event, so the stream can be checked against a pattern.
QString shape(const QStringList& events)
{
    QString letters;
    for (const QString& e : events) {
        // Only these five exact texts get a letter of their own. Anything else becomes 'm', which
        // the pattern in well_formed() accepts only after "on".
        if (e == QLatin1String("status:connecting"))
            letters += 'c';
        else if (e == QLatin1String("status:online"))
            letters += 'o';
        else if (e == QLatin1String("notice:connected_server"))
            letters += 'n';
        else if (e == QLatin1String("status:offline"))
            letters += 'f';
        else if (e == QLatin1String("notice:server_disconnected"))
            letters += 'd';
        else
            letters += 'm';
    }
    return letters;
}

// For example "conmmfd" + "cfd" + "c" matches: one attempt that came online, one that failed and
// one still running. "cffd" (a failure reported twice) and "confmd" (a message after the failure)
// don't. The list has to start at the first attempt, so tests that clear it compare the events
// themselves instead.
bool well_formed(const QStringList& events)
{
    // Finished attempts, then possibly one still running.
    static const QRegularExpression attempts(
        QStringLiteral("^(?:c(?:onm*)?fd)*(?:c(?:onm*f?|f)?)?$"));
    return attempts.match(shape(events)).hasMatch();
}

// A ChatConnection with every signal written into one ordered list.
struct Probe {
    std::unique_ptr<ChatConnection> connection;
    QStringList events;

    qsizetype count(const QString& event) const { return events.count(event); }
    // The latest status is "online" and its notice has come.
    bool online() const
    {
        // An event that hasn't come gives -1, so on a first connection the list "connecting,
        // online, connected_server" yields 1 > -1, 1 > 0 and a notice at 2 > 1. Searching for the
        // notice from the last "online" onwards keeps one from an earlier connection from
        // counting.
        const qsizetype at = events.lastIndexOf("status:online");
        return at >= 0 && at > events.lastIndexOf("status:offline") &&
               at > events.lastIndexOf("status:connecting") &&
               events.indexOf("notice:connected_server", at) > at;
    }
    QStringList messages() const
    {
        QStringList m;
        for (const QString& e : events)
            if (!e.startsWith("status:") && !e.startsWith("notice:"))
                m << e;
        return m;
    }
};

// The signals are connected here, before the caller calls start(), so the list begins with the
// first "connecting". The Probe lives on the heap because the lambdas keep its raw address, which
// has to stay the same while the unique_ptr is handed on.
std::unique_ptr<Probe> make_probe(const ChatConnection::Options& options)
{
    auto probe = std::make_unique<Probe>();
    probe->connection = std::make_unique<ChatConnection>(options);
    Probe* p = probe.get();
    ChatConnection* c = p->connection.get();
    // With c as the context object the lambdas run in the thread c lives in, and the connections
    // go when c is destroyed.
    QObject::connect(c, &ChatTransport::status_changed, c,
                     [p](const QString& key) { p->events << "status:" + key; });
    QObject::connect(c, &ChatTransport::notice, c,
                     [p](const QString& key) { p->events << "notice:" + key; });
    QObject::connect(c, &ChatTransport::message_received, c,
                     [p](const Incoming& m) { p->events << describe(m); });
    return probe;
}

// The TCP socket of this process connected to the given local port (the
// client's end, not the server's), or -1.
int client_socket_to(quint16 server_port)
{
    // Linux lists the open descriptors of the process here, one directory entry for each number.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int found = -1;
    while (dirent* entry = readdir(fds)) {
        // "." and ".." are not numbers, so atoi gives 0 for them and the test below skips them
        // along with the three standard streams.
        const int fd = atoi(entry->d_name);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // getpeername fails for whatever isn't a connected socket: plain files, listening sockets
        // and the descriptor of this directory itself.
        if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        // Both ends of the connection are in this process. Only the client's end has the server's
        // port as its peer; the server's end sees the client's own port there.
        if (peer.ss_family == AF_INET &&
            ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port) == server_port)
            found = fd;
    }
    closedir(fds);
    return found;
}

// Returns -1 if the option can't be read, because value then keeps its initial setting. None of
// the expected values is -1, so such a failure shows in the comparison.
int socket_option(int fd, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(fd, level, name, &value, &length);
    return value;
}

// A chat message as the server would relay it from somebody else, for the bare peer to send.
QString chat_frame(const QString& nick, const QString& message)
{
    return QString::fromUtf8(chat_protocol::write_chat(OTHER_ID, nick, "CW Room", message));
}

} // namespace

// QtTest runs initTestCase() first and then the other slots, a slot with a matching _data()
// function once for each row. The tests share just the two certificates; each builds its own
// clients, servers and ports, so one can be run alone.
class ChatConnectionTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void options_from_settings_data();
    void options_from_settings();
    void relays_both_ways_through_the_server();
    void server_closing_and_coming_back();
    void server_killed_and_restarted();
    void addresses_are_tried_in_turn();
    void manual_reconnect_while_online();
    void manual_reconnect_while_waiting_changes_nothing();
    void untrusted_certificate_never_online_data();
    void untrusted_certificate_never_online();
    void host_name_is_verified();
    void plain_ws_address_is_refused();
    void silent_server_hits_the_opening_limit();
    void nothing_sent_on_connect_and_nothing_kept_while_offline();
    void ignored_frames_keep_the_connection();
    void handling_failure_reconnects_data();
    void handling_failure_reconnects();
    void over_size_message_reconnects();
    void destroyed_while_online_sends_nothing();
    void destroyed_in_any_state();
    void cw_carries_timing_only_where_the_server_announced_it_data();
    void cw_carries_timing_only_where_the_server_announced_it();
    void server_silence_fails_the_link_only_after_a_ping_data();
    void server_silence_fails_the_link_only_after_a_ping();
    void socket_has_tcp_keep_alive();

  private:
    ChatConnection::Options options(quint16 port, const QString& ca_file) const;
    // With port 0 the system picks a free port, which the caller then reads from port(). A fixed
    // port is passed to bring a server back where a client already looks for it.
    std::unique_ptr<ChatServer> start_server(const TestCertificate& cert, quint16 port = 0,
                                             QHostAddress host = QHostAddress::LocalHost);
    // Started against the peer and online, or nullptr.
    std::unique_ptr<Probe> online_with_peer(ChatTestPeer& peer);

    TestCertificate trusted_;
    // Made exactly like trusted_. What makes it untrusted is that no test gives its CA file to a
    // client.
    TestCertificate untrusted_;
};

// If this fails QtTest runs none of the tests, so they can rely on both certificates being there.
void ChatConnectionTest::initTestCase()
{
    QString error;
    QVERIFY2(trusted_.make(&error), qPrintable(error));
    QVERIFY2(untrusted_.make(&error), qPrintable(error));
}

ChatConnection::Options ChatConnectionTest::options(quint16 port, const QString& ca_file) const
{
    ChatConnection::Options o;
    // The URL says localhost because the certificate is made out to that name;
    // host_name_is_verified() shows what another address leads to.
    o.urls = {QUrl(QStringLiteral("wss://localhost:%1/").arg(port))};
    o.ca_file = ca_file;
    o.client_id = OWN_ID;
    o.retry_ms = 50; // the 2 s wait is not what these tests are about
    return o;
}

std::unique_ptr<ChatServer> ChatConnectionTest::start_server(const TestCertificate& cert,
                                                             quint16 port, QHostAddress host)
{
    ChatServer::Options o;
    o.host = host;
    o.port = port;
    o.cert_file = cert.cert_file();
    o.key_file = cert.key_file();
    auto server = std::make_unique<ChatServer>(o);
    QString error;
    // A failure is only logged here, since QVERIFY can't be used in a function that returns a
    // value. The test then stops at its next check or wait.
    if (!server->listen(&error))
        qWarning("server: %s", qPrintable(error));
    return server;
}

std::unique_ptr<Probe> ChatConnectionTest::online_with_peer(ChatTestPeer& peer)
{
    auto probe = make_probe(options(peer.port(), trusted_.ca_file()));
    probe->connection->start();
    Probe* p = probe.get();
    // Both ends are awaited. The client's events say nothing about whether the peer has taken the
    // connection yet, and the peer needs it before the test can send from there.
    if (!QTest::qWaitFor([&] { return p->online() && peer.client_connected(); }, WAIT_MS))
        return nullptr;
    return probe;
}

void ChatConnectionTest::options_from_settings_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("ca_file");
    // The default CA file is expected next to the executable, not in the working directory.
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath("kestrun-chat-ca.pem");
    const QStringList local{"wss://localhost:8765/"};
    QTest::newRow("nothing stored") << QVariantMap{} << local << beside;
    QTest::newRow("both stored") << QVariantMap{{"chat_server_url", "wss://chat.example.org:9000/"},
                                                {"chat_ca_file", "/etc/kestrun/ca.pem"}}
                                 << QStringList{"wss://chat.example.org:9000/"}
                                 << "/etc/kestrun/ca.pem";
    // The two keys treat a blank differently: a blank address falls back to the local default,
    // while a stored but empty CA file stays empty and doesn't become the file beside the program.
    QTest::newRow("blank values") << QVariantMap{{"chat_server_url", "  "}, {"chat_ca_file", ""}}
                                  << local << "";
    // The names are deliberately out of alphabetical order, so sorting the list would show.
    QTest::newRow("three addresses, in their order")
        << QVariantMap{{"chat_server_url", "wss://b.example.org/,wss://a.example.org:9/,wss://c/"}}
        << QStringList{"wss://b.example.org/", "wss://a.example.org:9/", "wss://c/"} << beside;
    // Splitting at the commas gives four parts, two of them empty. The others lose the blanks
    // around them.
    QTest::newRow("blanks around and empty parts skipped")
        << QVariantMap{{"chat_server_url", " wss://a:1/ ,, wss://b:2/ ,"}}
        << QStringList{"wss://a:1/", "wss://b:2/"} << beside;
    // No part is left after the empty ones are dropped, and the result is the same as with nothing
    // stored.
    QTest::newRow("commas alone") << QVariantMap{{"chat_server_url", " , ,"}} << local << beside;
}

void ChatConnectionTest::options_from_settings()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, urls);
    QFETCH(QString, ca_file);
    QTemporaryDir dir;
    // A file in a temporary directory keeps the user's real settings out of the test. It is
    // declared after dir, so the settings are written and closed before the directory is removed.
    QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        settings.setValue(it.key(), it.value());
    const ChatConnection::Options o = ChatConnection::options_from_settings(settings, OWN_ID);
    QStringList read;
    for (const QUrl& url : o.urls)
        read << url.toString();
    QCOMPARE(read, urls);
    QCOMPARE(o.ca_file, ca_file);
    QCOMPARE(o.client_id, OWN_ID);
    // No row stores a waiting time, so this is the default, which options() above replaces with 50
    // ms.
    QCOMPARE(o.retry_ms, 2000);
}

void ChatConnectionTest::relays_both_ways_through_the_server()
{
    auto server = start_server(trusted_);
    auto a = make_probe(options(server->port(), trusted_.ca_file()));
    ChatConnection::Options b_options = options(server->port(), trusted_.ca_file());
    b_options.client_id = OTHER_ID;
    auto b = make_probe(b_options);
    a->connection->start();
    b->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(a->online() && b->online(), WAIT_MS);
    // Only the first three events are compared, because room counts may already follow them.
    QCOMPARE(a->events.mid(0, 3),
             QStringList({"status:connecting", "status:online", "notice:connected_server"}));
    // Both in "CW Room": the counts reach both.
    const QString both = "rooms:2" + QString(",0").repeated(19);
    // The text is "rooms:2" and nineteen zeros, one count for each of twenty rooms. The list is
    // searched and not just its end, since a client may first get counts from before the other one
    // joined.
    QTRY_VERIFY_WITH_TIMEOUT(a->events.contains(both) && b->events.contains(both), WAIT_MS);

    // The emoji lies outside the basic plane: two UTF-16 units in a QString but four bytes in
    // UTF-8. The nick comes back equal only if each conversion on the way keeps the pair together.
    a->connection->send_json(
        chat_protocol::write_chat(OWN_ID, "PY2 \U0001F600", "CW Room", "hello"));
    QTRY_VERIFY_WITH_TIMEOUT(b->events.contains("chat:PY2 \U0001F600:hello"), WAIT_MS);
    // The sender sees its own text only as the server's echo.
    QTRY_VERIFY_WITH_TIMEOUT(a->events.contains("chat:PY2 \U0001F600:hello"), WAIT_MS);

    b->connection->send_json(chat_protocol::write_cw(OTHER_ID, "K1ABC", "CW Room", "-", 25));
    QTRY_VERIFY_WITH_TIMEOUT(a->events.contains("cw:-:25:K1ABC"), WAIT_MS);
    // b's own cw came back before this marker and was dropped.
    a->connection->send_json(chat_protocol::write_chat(OWN_ID, "a", "CW Room", "marker"));
    QTRY_VERIFY_WITH_TIMEOUT(b->events.contains("chat:a:marker"), WAIT_MS);
    QVERIFY(!b->events.contains("cw:-:25:K1ABC"));

    // A room change reaches the counts of both.
    a->connection->send_json(chat_protocol::write_join_room("DX Room \u2013 40 m"));
    const QString apart = "rooms:1,0,0,0,1" + QString(",0").repeated(15);
    // a has moved to the fifth room and b is still in the first: 1,0,0,0,1 and fifteen zeros,
    // again twenty counts.
    QTRY_VERIFY_WITH_TIMEOUT(a->events.contains(apart) && b->events.contains(apart), WAIT_MS);
    QVERIFY(well_formed(a->events));
    QVERIFY(well_formed(b->events));
    // The whole exchange ran on one connection, so no message above arrived thanks to a
    // reconnection.
    QCOMPARE(a->count("status:offline"), 0);
}

void ChatConnectionTest::server_closing_and_coming_back()
{
    auto server = start_server(trusted_);
    const quint16 port = server->port();
    auto probe = make_probe(options(port, trusted_.ca_file()));
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->online(), WAIT_MS);

    server.reset(); // closes every connection with a normal closing handshake
    // The first notice is for the lost connection. The second can only come from a new attempt
    // that found no server, so it proves that the client goes on trying.
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:server_disconnected") >= 2, WAIT_MS);
    const qsizetype first_offline = probe->events.indexOf("status:offline");
    QCOMPARE(probe->events.at(first_offline + 1), QStringLiteral("notice:server_disconnected"));

    // The same port again, because the client's address is fixed when it is created.
    server = start_server(trusted_, port);
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:connected_server") == 2, WAIT_MS);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::server_killed_and_restarted()
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath("kestrun-chat-server");
    const QStringList tls = {"--cert", trusted_.cert_file(), "--key", trusted_.key_file()};
    QProcess server;
    server.start(program, QStringList{"--port", "0"} + tls);
    QVERIFY2(server.waitForStarted(), qPrintable(server.errorString()));
    // The server was asked for port 0, so the port it really got has to be taken from the line it
    // prints.
    const QRegularExpression listening("listening on wss://127\\.0\\.0\\.1:(\\d+)/");
    QRegularExpressionMatch match;
    // peek() leaves the output in the buffer, so each try sees the text from its start. With
    // read(), a line that arrives in two pieces would never match.
    QTRY_VERIFY_WITH_TIMEOUT(
        (match = listening.match(QString::fromUtf8(server.peek(4096)))).hasMatch(), WAIT_MS);
    const quint16 port = match.captured(1).toUShort();

    auto probe = make_probe(options(port, trusted_.ca_file()));
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->online(), WAIT_MS);

    // A hard kill: the process gets no chance to send a WebSocket close, and the client has to
    // notice from the end of the TCP connection alone.
    server.kill();
    // A QProcess can't be started again while its old process runs, and the port is free only
    // after that process has gone.
    server.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:server_disconnected") >= 1, WAIT_MS);

    server.start(program, QStringList{"--port", QString::number(port)} + tls);
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:connected_server") == 2, WAIT_MS);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
    // A QProcess destroyed with its process still running prints a warning and kills it, so it is
    // ended here.
    server.kill();
    server.waitForFinished();
}

void ChatConnectionTest::addresses_are_tried_in_turn()
{
    auto first = start_server(trusted_);
    auto last = start_server(trusted_);
    // Listening and closing again yields a port that was free a moment ago and has nobody behind
    // it, so connecting to it is refused at once.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    const quint16 gone_port = gone.serverPort();
    gone.close();
    ChatConnection::Options o = options(first->port(), trusted_.ca_file());
    // The order is first, gone, last: a dead address in the middle has to be passed over without
    // ending the round.
    o.urls << QUrl(QStringLiteral("wss://localhost:%1/").arg(gone_port))
           << QUrl(QStringLiteral("wss://localhost:%1/").arg(last->port()));
    auto probe = make_probe(o);
    probe->connection->start();
    const quint16 first_port = first->port();
    QTRY_COMPARE_WITH_TIMEOUT(first->client_count(), 1, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(probe->count("status:online"), 1, WAIT_MS);
    // Its server lost, the client tries the next address, then the one after.
    first->close();
    QTRY_COMPARE_WITH_TIMEOUT(last->client_count(), 1, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(probe->count("status:online"), 2, WAIT_MS);
    // One notice for the loss of the first server and one for the failed attempt at the dead
    // address. A higher number would mean that the client had tried an address twice on the way.
    QCOMPARE(probe->count("notice:server_disconnected"), 2);
    // And from the last back to the first, which is there again.
    first.reset();
    // The old server is destroyed before this line because an assignment alone would let the new
    // one listen first, while the old object still existed.
    first = start_server(trusted_, first_port);
    last->close();
    QTRY_COMPARE_WITH_TIMEOUT(first->client_count(), 1, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(probe->count("status:online"), 3, WAIT_MS);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::manual_reconnect_while_online()
{
    auto server = start_server(trusted_);
    auto probe = make_probe(options(server->port(), trusted_.ca_file()));
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->online(), WAIT_MS);
    // From here the list starts with "offline" and no longer at an attempt, so the events are
    // compared directly instead of with well_formed().
    probe->events.clear();

    probe->connection->manual_reconnect();
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:connected_server") == 1, WAIT_MS);
    const QStringList expected = {"status:offline", "notice:server_disconnected",
                                  "status:connecting", "status:online", "notice:connected_server"};
    // Room counts can arrive at any point of the new connection, so messages are left out of the
    // comparison.
    QStringList statuses;
    for (const QString& e : probe->events)
        if (e.startsWith("status:") || e.startsWith("notice:"))
            statuses << e;
    QCOMPARE(statuses, expected);
}

void ChatConnectionTest::manual_reconnect_while_waiting_changes_nothing()
{
    // Nothing listens on this port: every attempt fails.
    QTcpServer reserve;
    QVERIFY(reserve.listen(QHostAddress::LocalHost));
    const quint16 port = reserve.serverPort();
    reserve.close();
    auto probe = make_probe(options(port, trusted_.ca_file()));
    probe->connection->start();
    // Twenty calls 5 ms apart take at least 100 ms, which spans more than one 50 ms wait. The
    // calls therefore fall at different points of the cycle.
    for (int i = 0; i < 20; ++i) {
        probe->connection->manual_reconnect();
        QTest::qWait(5);
    }
    // Three failures still come after all those calls, so none of them stopped the retries. The
    // pattern below shows that none reported a failure twice or began an attempt inside another.
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:server_disconnected") >= 3, WAIT_MS);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::untrusted_certificate_never_online_data()
{
    QTest::addColumn<bool>("other_ca");
    // The server shows untrusted_ while the client knows only the CA of trusted_. In the other row
    // the CA file is empty, and the system's own CAs don't know the certificate either.
    QTest::newRow("another CA trusted") << true;
    QTest::newRow("system CAs only") << false;
}

void ChatConnectionTest::untrusted_certificate_never_online()
{
    QFETCH(bool, other_ca);
    // Keeps the highest count ever reported. A client that was let in briefly and then dropped
    // would leave the present count at 0 again, but not this one.
    int clients_seen = 0;
    auto server = start_server(untrusted_);
    connect(server.get(), &ChatServer::client_count_changed, this,
            [&clients_seen](int count) { clients_seen = std::max(clients_seen, count); });
    auto probe = make_probe(options(server->port(), other_ca ? trusted_.ca_file() : QString()));
    probe->connection->start();
    // Three attempts, so a client that gave up checking after a first refusal would be caught too.
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:server_disconnected") >= 3, WAIT_MS);
    QCOMPARE(probe->count("status:online"), 0);
    QCOMPARE(clients_seen, 0);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::host_name_is_verified()
{
    // A trusted certificate for localhost and 127.0.0.1, reached as 127.0.0.2.
    auto server = start_server(trusted_, 0, QHostAddress::AnyIPv4);
    ChatConnection::Options o = options(server->port(), trusted_.ca_file());
    o.urls = {QUrl(QStringLiteral("wss://127.0.0.2:%1/").arg(server->port()))};
    auto probe = make_probe(o);
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:server_disconnected") >= 3, WAIT_MS);
    QCOMPARE(probe->count("status:online"), 0);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::plain_ws_address_is_refused()
{
    QWebSocketServer plain("plain", QWebSocketServer::NonSecureMode);
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    ChatConnection::Options o = options(plain.serverPort(), trusted_.ca_file());
    o.urls = {QUrl(QStringLiteral("ws://localhost:%1/").arg(plain.serverPort()))};
    auto probe = make_probe(o);
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:server_disconnected") >= 3, WAIT_MS);
    QCOMPARE(probe->count("status:online"), 0);
    // The server completed no handshake either, so the refusal didn't come after a connection had
    // been made.
    QVERIFY(!plain.hasPendingConnections());
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::silent_server_hits_the_opening_limit()
{
    // Accepts TCP and never says a word: no TLS, no WebSocket handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // The accepted sockets stay open until the server object goes. Closing them would end the
    // attempt early, and the time limit wouldn't be what is tested.
    QList<QTcpSocket*> accepted;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (silent.hasPendingConnections())
            accepted << silent.nextPendingConnection();
    });
    ChatConnection::Options o = options(silent.serverPort(), trusted_.ca_file());
    o.open_timeout_ms = 200;
    auto probe = make_probe(o);
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:server_disconnected") >= 2, WAIT_MS);
    // Shows that the attempts really reached an open TCP connection. A refused connection would
    // give the same events without touching the limit.
    QTRY_VERIFY_WITH_TIMEOUT(accepted.size() >= 2, WAIT_MS);
    QCOMPARE(probe->count("status:online"), 0);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::nothing_sent_on_connect_and_nothing_kept_while_offline()
{
    ChatTestPeer peer(trusted_);
    QVERIFY(peer.listen());
    const quint16 port = peer.port();
    // Closed again after learning its port, so that the client's first attempt is bound to fail.
    peer.close();

    auto probe = make_probe(options(port, trusted_.ca_file()));
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->count("notice:server_disconnected") >= 1, WAIT_MS);
    // Nobody listens yet, so the client can't be online at this point, whether it is waiting or
    // trying.
    probe->connection->send_json("{\"type\": \"chat\", \"message\": \"while offline\"}");

    QVERIFY(peer.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(probe->online() && peer.client_connected(), WAIT_MS);
    probe->connection->send_json("{\"n\": 1}");
    // The whole list is compared: a greeting or the text sent while offline would stand before
    // this one.
    QTRY_COMPARE_WITH_TIMEOUT(peer.received(), QStringList({"{\"n\": 1}"}), WAIT_MS);

    // Nor after a reconnection.
    probe->connection->manual_reconnect();
    QTRY_VERIFY_WITH_TIMEOUT(
        probe->count("notice:connected_server") == 2 && peer.client_connected(), WAIT_MS);
    probe->connection->send_json("{\"n\": 2}");
    // The peer's list runs on across connections, so the second text follows the first directly,
    // with nothing repeated and nothing added by the reconnection.
    QTRY_COMPARE_WITH_TIMEOUT(peer.received(), QStringList({"{\"n\": 1}", "{\"n\": 2}"}), WAIT_MS);
}

void ChatConnectionTest::ignored_frames_keep_the_connection()
{
    ChatTestPeer peer(trusted_);
    QVERIFY(peer.listen());
    auto probe = online_with_peer(peer);
    QVERIFY(probe);
    probe->events.clear();

    // Text that isn't JSON at all is skipped. Valid JSON of the wrong form is another matter, see
    // handling_failure_reconnects_data().
    peer.send_text("hello there");
    peer.send_text(R"({"type": "join_room", "room": "CW Room"})");
    // A speed of 0 from anybody else breaks the connection, as a row of the next test shows. Here
    // the client's own id gets the message dropped before its speed matters.
    peer.send_text(R"({"type": "cw", "client_id": ")" + OWN_ID + R"(", "wpm": 0})");
    // The bytes c0 af are an overlong form that UTF-8 forbids, so this frame can't be read as
    // text.
    peer.send_binary("{\"type\": \"chat\", \"nick\": \"\xc0\xaf\"}");
    for (int i = 1; i <= 30; ++i)
        peer.send_text(chat_frame("n", QString::number(i)));
    QStringList expected;
    for (int i = 1; i <= 30; ++i)
        expected << QStringLiteral("chat:n:%1").arg(i);
    // Equality with the full list checks three things: all thirty messages came, in order, and no
    // status event lies among them.
    QTRY_COMPARE_WITH_TIMEOUT(probe->events, expected, WAIT_MS);
}

void ChatConnectionTest::handling_failure_reconnects_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("binary");
    // Well-formed JSON, but not an object. That is enough to fail, unlike the plain text that the
    // test above expects to be ignored.
    QTest::newRow("JSON array") << QByteArray("[1, 2]") << false;
    QTest::newRow("cw with wpm 0")
        << QByteArray(R"({"type": "cw", "symbol": ".", "wpm": 0})") << false;
    QTest::newRow("cw without symbol") << QByteArray(R"({"type": "cw", "wpm": 20})") << false;
    QTest::newRow("rooms as a list") << QByteArray(R"({"type": "rooms", "rooms": []})") << false;
    // The length is given because the second byte is zero, and a C string would end before it.
    QTest::newRow("binary UTF-16LE number") << QByteArray("7\0", 2) << true;
}

void ChatConnectionTest::handling_failure_reconnects()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, binary);
    ChatTestPeer peer(trusted_);
    QVERIFY(peer.listen());
    auto probe = online_with_peer(peer);
    QVERIFY(probe);

    if (binary)
        peer.send_binary(frame);
    else
        peer.send_text(QString::fromUtf8(frame));
    // Sent on the same connection after the bad frame: never read.
    peer.send_text(chat_frame("x", "after"));
    // The connection count has to be part of the condition: right after sending, the client still
    // looks online on its first connection.
    QTRY_VERIFY_WITH_TIMEOUT(peer.connections() == 2 && probe->online() && peer.client_connected(),
                             WAIT_MS);
    peer.send_text(chat_frame("x", "fresh"));
    QTRY_VERIFY_WITH_TIMEOUT(probe->events.contains("chat:x:fresh"), WAIT_MS);
    // The check comes after "fresh" has arrived, so the client has had time to deliver the frame
    // sent before it, had it read that one.
    QVERIFY(!probe->events.contains("chat:x:after"));
    QCOMPARE(probe->count("notice:server_disconnected"), 1);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::over_size_message_reconnects()
{
    ChatTestPeer peer(trusted_);
    QVERIFY(peer.listen());
    auto probe = online_with_peer(peer);
    QVERIFY(probe);

    // Exactly at the limit: read as usual.
    const QString head = R"({"type": "chat", "nick": "big", "message": "x")";
    // The spaces before the closing brace are white space that JSON allows. head has 46
    // characters, so 65489 spaces and the brace make exactly 65536.
    const QString at_limit = head + QString(64 * 1024 - head.size() - 1, ' ') + "}";
    // The limit counts bytes. The text is pure ASCII, so characters and bytes agree.
    QCOMPARE(at_limit.toUtf8().size(), 64 * 1024);
    peer.send_text(at_limit);
    QTRY_VERIFY_WITH_TIMEOUT(probe->events.contains("chat:big:x"), WAIT_MS);

    // One more space leaves the JSON valid with the same content, so only the size can make the
    // client fail.
    peer.send_text(at_limit + " ");
    QTRY_VERIFY_WITH_TIMEOUT(peer.connections() == 2 && probe->online(), WAIT_MS);
    QCOMPARE(probe->count("notice:server_disconnected"), 1);
    QVERIFY2(well_formed(probe->events), qPrintable(probe->events.join(' ')));
}

void ChatConnectionTest::destroyed_while_online_sends_nothing()
{
    ChatTestPeer peer(trusted_);
    QVERIFY(peer.listen());
    auto probe = online_with_peer(peer);
    QVERIFY(probe);
    probe->connection.reset();
    // The socket went with the network thread: the peer sees the end, and
    // nothing came before it.
    QTRY_VERIFY_WITH_TIMEOUT(!peer.client_connected(), WAIT_MS);
    QVERIFY(peer.received().isEmpty());
}

void ChatConnectionTest::destroyed_in_any_state()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // Never started; connecting (the silent server holds the handshake);
    // waiting between attempts (nothing listens).
    {
        ChatConnection never_started(options(silent.serverPort(), QString()));
    }
    {
        auto connecting = make_probe(options(silent.serverPort(), QString()));
        connecting->connection->start();
        // A pending connection means that TCP is up while TLS still waits for an answer, so the
        // destructor at the end of this block runs in the middle of an attempt.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), WAIT_MS);
    }
    {
        ChatConnection::Options o = options(1, QString());
        // With a minute between attempts the destructor surely falls into the wait. Had it to sit
        // the wait out, this test would take that minute.
        o.retry_ms = 60000;
        auto waiting = make_probe(o);
        waiting->connection->start();
        QTRY_VERIFY_WITH_TIMEOUT(waiting->count("status:offline") == 1, WAIT_MS);
    }
}

void ChatConnectionTest::cw_carries_timing_only_where_the_server_announced_it_data()
{
    QTest::addColumn<QString>("rooms");
    QTest::addColumn<bool>("reconnect_first");
    QTest::addColumn<bool>("timed");
    QList<int> counts(chat_protocol::room_names().size(), 0);
    const QString plain = QString::fromUtf8(chat_protocol::write_rooms(counts));
    const QString timing = QString::fromUtf8(chat_protocol::write_rooms(counts, true));
    QTest::newRow("timing announced") << timing << false << true;
    QTest::newRow("rooms without timing") << plain << false << false;
    // An explicit false counts as no announcement. The message has no "rooms" member, yet it still
    // arrives as a rooms event, which the test waits for.
    QTest::newRow("timing false") << R"({"type":"rooms","timing":false})" << false << false;
    QTest::newRow("no rooms message at all") << QString() << false << false;
    // The announcement holds for one connection only: the next server may be another one, so the
    // client has to forget it.
    QTest::newRow("timing announced on the connection before") << timing << true << false;
}

void ChatConnectionTest::cw_carries_timing_only_where_the_server_announced_it()
{
    QFETCH(QString, rooms);
    QFETCH(bool, reconnect_first);
    QFETCH(bool, timed);
    ChatTestPeer peer(trusted_);
    QVERIFY(peer.listen());
    auto probe = online_with_peer(peer);
    QVERIFY(probe);
    if (!rooms.isEmpty()) {
        peer.send_text(rooms);
        // The event shows that the client has handled the message. Without this wait the cw below
        // could be sent before the announcement was read.
        QTRY_VERIFY_WITH_TIMEOUT(probe->events.last().startsWith("rooms:"), WAIT_MS);
    }
    if (reconnect_first) {
        probe->connection->manual_reconnect();
        // Waiting for the second connection first keeps online() from being satisfied by the old
        // one.
        QTRY_COMPARE_WITH_TIMEOUT(peer.connections(), 2, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(probe->online() && peer.client_connected(), WAIT_MS);
    }
    const chat_protocol::OutgoingCw dot{OWN_ID, "PY2AAA", "CW Room", ".", 20, 5000};
    chat_protocol::OutgoingCw dash = dot;
    dash.symbol = "-";
    dash.t_ms = 5120;
    probe->connection->send_cw(dot);
    probe->connection->send_cw(dash);
    using chat_protocol::CwTiming;
    // With timing, the elements are numbered 1 and 2 and keep their own times, 5000 and 5120.
    // Without it, the frames are the same as those of a sender that knows nothing of timing.
    const QStringList expected = {
        QString::fromUtf8(chat_protocol::write_cw(OWN_ID, "PY2AAA", "CW Room", ".", 20,
                                                  timed ? CwTiming{1, 5000} : CwTiming{})),
        QString::fromUtf8(chat_protocol::write_cw(OWN_ID, "PY2AAA", "CW Room", "-", 20,
                                                  timed ? CwTiming{2, 5120} : CwTiming{}))};
    QTRY_COMPARE_WITH_TIMEOUT(peer.received(), expected, WAIT_MS);
}

void ChatConnectionTest::server_silence_fails_the_link_only_after_a_ping_data()
{
    QTest::addColumn<int>("ping_ms");
    QTest::addColumn<bool>("fails");
    QTest::newRow("server that pings") << 100 << true;
    // An hour between pings, so none is sent while the test runs.
    QTest::newRow("server that never pings") << 3600 * 1000 << false;
}

void ChatConnectionTest::server_silence_fails_the_link_only_after_a_ping()
{
    QFETCH(int, ping_ms);
    QFETCH(bool, fails);
    ChatServer::Options o;
    o.port = 0;
    o.cert_file = trusted_.cert_file();
    o.key_file = trusted_.key_file();
    o.ping_interval_ms = ping_ms;
    // Also an hour, so the server doesn't drop the client itself and a lost link can only be the
    // client's decision.
    o.idle_limit_ms = 3600 * 1000;
    ChatServer server(o);
    QString error;
    QVERIFY2(server.listen(&error), qPrintable(error));
    ChatConnection::Options client = options(server.port(), trusted_.ca_file());
    // Longer than ten pings at 100 ms, but well below both waits that follow.
    client.server_silence_ms = 1000;
    auto probe = make_probe(client);
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->online(), WAIT_MS);
    // A few pings, and a second of ordinary silence that fails nothing.
    QTest::qWait(1500);
    // These 1500 ms already exceed the client's limit of 1000. One server filled them with pings;
    // the other sent none, and its silence mustn't count.
    QCOMPARE(probe->count("status:offline"), 0);
    // The server lives on this thread: sleeping stops it dead, with its
    // sockets open and its kernel still taking the bytes, as SIGSTOP would.
    QThread::msleep(2500);
    // The probe's list is filled on this thread, which handled nothing while asleep. The event
    // loop has to run before the loss shows there.
    QTest::qWait(300);
    // The sleep was two and a half times the limit. Only the client that had seen pings before may
    // take it for a dead link.
    QCOMPARE(probe->count("status:offline"), fails ? 1 : 0);
    QVERIFY(well_formed(probe->events));
}

void ChatConnectionTest::socket_has_tcp_keep_alive()
{
    auto server = start_server(trusted_);
    auto probe = make_probe(options(server->port(), trusted_.ca_file()));
    probe->connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(probe->online(), WAIT_MS);
    const int fd = client_socket_to(server->port());
    QVERIFY(fd >= 0);
    // After 10 s without traffic the kernel sends a probe, then one every 5 s, and gives up after
    // 3 without an answer. A vanished host is thus noticed after about 10 + 3 * 5 = 25 s.
    QCOMPARE(socket_option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    QCOMPARE(socket_option(fd, IPPROTO_TCP, TCP_KEEPIDLE), 10);
    QCOMPARE(socket_option(fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
    QCOMPARE(socket_option(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
}

// Runs the tests under a QCoreApplication, which gives them an event loop and the program's
// directory without needing a display.
QTEST_GUILESS_MAIN(ChatConnectionTest)
#include "chat_connection_test.moc"
