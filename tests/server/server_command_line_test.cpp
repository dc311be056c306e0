// SPDX-License-Identifier: GPL-3.0-or-later
// The server's settings as its service gives them: a configuration file, the
// command line on top, the defaults beneath, and refusals that say why.
#include "server_command_line.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how ServerCommandLine::parse() turns arguments and an optional configuration file into
// options, or into a refusal with its reason. Most tests are pairs: the _data function fills a
// table, and the slot of the same name runs once per row, passes the row through the helper
// parse() and compares the Result. Qt Test builds a table before init() creates the row's
// temporary folder, so tables name that folder by the placeholders @conf and @file, which are
// replaced when the row runs. Each row gets a new folder, so a file written for one row cannot
// reach the next.
Q_DECLARE_METATYPE(ServerCommandLine::Action)

namespace {

// Stands in for the configuration file's folder and the program's folder.
const QString FILE_DIR = QStringLiteral("@conf");
// The default certificate and key are expected under this folder. No test creates it, so parsing
// has to name those two files without needing them to exist.
const QString PROGRAM_DIR = QStringLiteral("/opt/kestrun/bin");

} // namespace

class ServerCommandLineTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before each test function and again before each row of a table.
    void init();
    void settings_data();
    void settings();
    void ping_interval_data();
    void ping_interval();
    void connection_gate_data();
    void connection_gate();
    void refusals_data();
    void refusals();
    void help_and_version();
    void missing_file_is_refused();

  private:
    // Writes the configuration file (if any text is given) and parses the
    // arguments, "@file" standing for the file's path.
    ServerCommandLine::Result parse(const QString& file_text, QStringList arguments);
    // Works on its own copy of the text, and text without the marker comes back unchanged, so
    // absolute paths and defaults can go through it too. "@conf/key.pem" becomes the folder's path
    // followed by "/key.pem".
    QString with_dir(QString text) const { return text.replace(FILE_DIR, dir_->path()); }

    // Null until the first init(), so a _data function must not count on it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void ServerCommandLineTest::init()
{
    // The assignment destroys the previous QTemporaryDir, which removes its folder together with
    // the configuration file in it.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Takes the argument list by value, because the placeholders are replaced and the program name is
// added in place.
ServerCommandLine::Result ServerCommandLineTest::parse(const QString& file_text,
                                                       QStringList arguments)
{
    const QString path = dir_->filePath(QStringLiteral("chat-server.conf"));
    // Null and empty differ here: QString() writes no file at all, while an empty string that is
    // not null would write an empty file.
    if (!file_text.isNull()) {
        QFile file(path);
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // Result; qFatal ends the run instead.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // The text may sit in QFile's buffer until the file is closed. The end of this block
        // closes it, which has to happen before the parser reads the path.
        file.write(file_text.toUtf8());
    }
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("@file"), path);
    // The parser is given the whole argument vector, with the program's name first as main()
    // receives it.
    arguments.prepend(QStringLiteral("kestrun-chat-server"));
    return ServerCommandLine::parse(arguments, PROGRAM_DIR);
}

// Values are streamed in the order of the columns and in their types, so a new column needs a
// value in every row.
void ServerCommandLineTest::settings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("max_connections");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QStringList>("nats");

    const QString beside_cert = PROGRAM_DIR + "/kestrun-chat-cert.pem";
    const QString beside_key = PROGRAM_DIR + "/kestrun-chat-key.pem";
    QTest::newRow("no file, no options: loopback, 8765, pair beside the program")
        << QString() << QStringList{} << "127.0.0.1" << 8765 << beside_cert << beside_key << 2000
        << 100.0 << QStringList{};
    // Port 0 is a valid setting and not a missing one: a listener then gets a free port from the
    // system. The rate of 2.5 shows that fractions are kept.
    QTest::newRow("options alone")
        << QString() << QStringList{"--host", "0.0.0.0", "--port",
                                    "0",      "--cert",  "/c.pem",
                                    "--key",  "/k.pem",  "--max-connections",
                                    "5",      "--rate",  "2.5"}
        << "0.0.0.0" << 0 << "/c.pem"
        << "/k.pem" << 5 << 2.5 << QStringList{};
    QTest::newRow("the file's settings, the rest default")
        << "host=::\nport=443\ncert=/etc/ssl/chain.pem\nkey=/etc/ssl/private/key.pem\n"
        << QStringList{"--config", "@file"} << "::" << 443 << "/etc/ssl/chain.pem"
        << "/etc/ssl/private/key.pem" << 2000 << 100.0 << QStringList{};
    // The comment marks are tried before the = is looked for, and leading spaces do not hide the ;
    // mark. Spaces around a key or value are dropped, so "max-connections = 50" gives 50 and
    // "rate=7  " gives 7.
    QTest::newRow("comments (holding = too), blank lines, spaces")
        << "# the operator's notes: key=value lines\n\n  ; another = comment\nmax-connections = "
           "50\nrate=7  \n"
        << QStringList{"--config", "@file"} << "127.0.0.1" << 8765 << beside_cert << beside_key
        << 50 << 7.0 << QStringList{};
    // The merge goes setting by setting: the host stays from the file, port 9001 replaces 9000,
    // and the key, named in neither place, falls back to the program's folder rather than the
    // certificate's. The --config option stands between the others, so its position does not
    // matter.
    QTest::newRow("the command line wins over the file")
        << "host=0.0.0.0\nport=9000\ncert=/from/file.pem\n"
        << QStringList{"--port", "9001", "--config", "@file", "--cert", "/from/options.pem"}
        << "0.0.0.0" << 9001 << "/from/options.pem" << beside_key << 2000 << 100.0 << QStringList{};
    // The list is split at commas and the space after a comma does not become part of the address.
    QTest::newRow("a NATS cluster from the file")
        << "nats=nats://10.0.0.1:4222, nats://10.0.0.2:4222\n"
        << QStringList{"--config", "@file"} << "127.0.0.1" << 8765 << beside_cert << beside_key
        << 2000 << 100.0 << QStringList{"nats://10.0.0.1:4222", "nats://10.0.0.2:4222"};
    // Neither the working directory nor the program's folder counts here, unlike for the default
    // pair.
    QTest::newRow("relative paths in the file are from the file's folder")
        << "cert=tls/cert.pem\nkey=key.pem\n"
        << QStringList{"--config", "@file"} << "127.0.0.1" << 8765 << FILE_DIR + "/tls/cert.pem"
        << FILE_DIR + "/key.pem" << 2000 << 100.0 << QStringList{};
}

void ServerCommandLineTest::settings()
{
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    const ServerCommandLine::Result result = parse(file, arguments);
    // Compared before the action, because the text holds the reason for a refusal: a row that
    // fails to parse then shows why.
    QCOMPARE(result.text, QString());
    QCOMPARE(result.action, ServerCommandLine::Action::Run);
    QTEST(result.options.host.toString(), "host");
    // QTEST needs the value in exactly the column's type, which is int.
    QTEST(int(result.options.port), "port");
    // These two are fetched instead of using QTEST, since the folder's placeholder has to be
    // replaced before they can be compared.
    QFETCH(QString, cert);
    QFETCH(QString, key);
    QCOMPARE(result.options.cert_file, with_dir(cert));
    QCOMPARE(result.options.key_file, with_dir(key));
    QTEST(result.options.max_connections, "max_connections");
    QTEST(result.options.rate_per_second, "rate");
    // The burst has no column because it follows the rate: a rate of 2.5 gives a burst of 2.5, and
    // the default gives 100.
    QCOMPARE(result.options.burst, result.options.rate_per_second);
    QTEST(result.nats_servers, "nats");
}

void ServerCommandLineTest::ping_interval_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("ping_ms");

    QTest::newRow("default: every 10 s") << QString() << QStringList{} << 10000;
    // Seconds are read as a real number and then turned into milliseconds: 0.5 becomes 500, where
    // whole seconds would give 0.
    QTest::newRow("a fraction of a second")
        << QString() << QStringList{"--ping-seconds", "0.5"} << 500;
    QTest::newRow("from the file") << "ping-seconds=2\n"
                                   << QStringList{"--config", "@file"} << 2000;
    QTest::newRow("the command line wins over the file")
        << "ping-seconds=2\n"
        << QStringList{"--config", "@file", "--ping-seconds", "3"} << 3000;
}

// The idle limit is derived and has no column of its own: the default interval of 10000 ms gives
// 30000 ms, and 500 ms gives 1500 ms.
void ServerCommandLineTest::ping_interval()
{
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    const ServerCommandLine::Result result = parse(file, arguments);
    QCOMPARE(result.text, QString());
    QCOMPARE(result.action, ServerCommandLine::Action::Run);
    QTEST(result.options.ping_interval_ms, "ping_ms");
    // A client has three pings to answer before it is dropped.
    QCOMPARE(result.options.idle_limit_ms, 3 * result.options.ping_interval_ms);
}

void ServerCommandLineTest::connection_gate_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("per_ip");
    QTest::addColumn<int>("handshake_ms");
    QTest::addColumn<bool>("reuse_port");

    QTest::newRow("defaults: 16 from one address, 5 s to shake hands, the port its own")
        << QString() << QStringList{} << 16 << 5000 << false;
    // In the file reuse-port needs a value, true or false, whereas on the command line the bare
    // option switches it on. 1.5 s becomes 1500 ms.
    QTest::newRow("from the file") << "max-per-ip=4\nhandshake-timeout=1.5\nreuse-port=true\n"
                                   << QStringList{"--config", "@file"} << 4 << 1500 << true;
    QTest::newRow("the command line wins over the file")
        << "max-per-ip=4\nreuse-port=false\n"
        << QStringList{"--config", "@file",       "--max-per-ip", "64", "--handshake-timeout",
                       "10",       "--reuse-port"}
        << 64 << 10000 << true;
}

void ServerCommandLineTest::connection_gate()
{
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    const ServerCommandLine::Result result = parse(file, arguments);
    QCOMPARE(result.text, QString());
    QCOMPARE(result.action, ServerCommandLine::Action::Run);
    QTEST(result.options.max_per_ip, "per_ip");
    QTEST(result.options.handshake_timeout_ms, "handshake_ms");
    QTEST(result.options.reuse_port, "reuse_port");
}

// The reason is the whole text expected. Lines the file reader cannot take are reported with path
// and line number; a bad value is reported by itself, whether it came from the file or from an
// option.
void ServerCommandLineTest::refusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a misspelt key in the file")
        << "# fine\ncertificate=/c.pem\n"
        << QStringList{"--config", "@file"} << "@file:2: unknown setting: certificate";
    QTest::newRow("a heading") << "[General]\ncert=/c.pem\n"
                               << QStringList{"--config", "@file"}
                               << "@file:1: not a key=value line: [General]";
    QTest::newRow("a line without =")
        << "port 8765\n"
        << QStringList{"--config", "@file"} << "@file:1: not a key=value line: port 8765";
    // The largest port is 65535.
    QTest::newRow("a port out of range in the file")
        << "port=70000\n"
        << QStringList{"--config", "@file"} << "not a port: 70000";
    // Only literal addresses are accepted, so no name lookup is needed to parse the settings.
    QTest::newRow("a host name where an address belongs")
        << "host=cw.example.org\n"
        << QStringList{"--config", "@file"} << "not an IP address: cw.example.org";
    QTest::newRow("a rate of nothing")
        << QString() << QStringList{"--rate", "0"} << "not a rate: 0";
    // Infinity is greater than zero, so a check for a positive number would not be enough to
    // refuse it.
    QTest::newRow("an endless rate")
        << QString() << QStringList{"--rate", "inf"} << "not a rate: inf";
    QTest::newRow("no ping interval")
        << QString() << QStringList{"--ping-seconds", "0"} << "not a ping interval: 0";
    QTest::newRow("a ping interval in words")
        << "ping-seconds=ten\n"
        << QStringList{"--config", "@file"} << "not a ping interval: ten";
    // Zero is refused and does not mean "no limit"; the same holds for the limit per address
    // below.
    QTest::newRow("no connections allowed")
        << "max-connections=0\n"
        << QStringList{"--config", "@file"} << "not a connection limit: 0";
    QTest::newRow("no connections from one address")
        << QString() << QStringList{"--max-per-ip", "0"} << "not a connection limit: 0";
    QTest::newRow("no time to shake hands")
        << "handshake-timeout=0\n"
        << QStringList{"--config", "@file"} << "not a time in seconds: 0";
    QTest::newRow("a handshake time in words")
        << QString() << QStringList{"--handshake-timeout", "soon"} << "not a time in seconds: soon";
    QTest::newRow("sharing the port neither true nor false")
        << "reuse-port=yes\n"
        << QStringList{"--config", "@file"} << "not true or false: yes";
    QTest::newRow("a NATS address of another scheme")
        << QString() << QStringList{"--nats", "http://10.0.0.1:4222"}
        << "not a list of nats:// addresses: http://10.0.0.1:4222";
    QTest::newRow("an option the server lacks")
        << QString() << QStringList{"--daemon"} << "Unknown option 'daemon'.";
    // A configuration file counts only after --config; its bare path is refused.
    QTest::newRow("a stray argument") << QString() << QStringList{"/etc/kestrun/chat-server.conf"}
                                      << "unexpected argument: /etc/kestrun/chat-server.conf";
}

void ServerCommandLineTest::refusals()
{
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const ServerCommandLine::Result result = parse(file, arguments);
    // Compared first, since a row that is wrongly accepted has no reason to compare.
    QCOMPARE(result.action, ServerCommandLine::Action::Fail);
    QCOMPARE(result.text,
             reason.replace(QStringLiteral("@file"), dir_->filePath("chat-server.conf")));
}

void ServerCommandLineTest::help_and_version()
{
    const ServerCommandLine::Result help = parse(QString(), {"--help"});
    QCOMPARE(help.action, ServerCommandLine::Action::ShowHelp);
    QVERIFY2(help.text.startsWith(QStringLiteral("Usage: kestrun-chat-server [options]\n")),
             qPrintable(help.text));
    // The value's placeholder is part of the text looked for, so renaming <count> in the help
    // fails here too. On failure the message is the option that is absent.
    for (const char* option :
         {"--config <file>", "--host <address>", "--port <port>", "--cert <file>", "--key <file>",
          "--max-connections <count>", "--rate <count>", "--nats <urls>",
          "--ping-seconds <seconds>", "--max-per-ip <count>", "--handshake-timeout <seconds>",
          "--reuse-port", "--version"})
        QVERIFY2(help.text.contains(QLatin1String(option)), option);

    const ServerCommandLine::Result version = parse(QString(), {"--version"});
    QCOMPARE(version.action, ServerCommandLine::Action::ShowVersion);
    // KESTRUN_VERSION has to be a string literal, because it is joined to its neighbours when
    // compiled.
    QCOMPARE(version.text, QStringLiteral("kestrun-chat-server " KESTRUN_VERSION "\n"));
    // Help and version are answered before anything else is looked at.
    QCOMPARE(parse(QString(), {"--config", "/no/such/file", "-h"}).action,
             ServerCommandLine::Action::ShowHelp);
}

// A file that was asked for and cannot be read is a refusal; the server does not go on with its
// defaults.
void ServerCommandLineTest::missing_file_is_refused()
{
    const ServerCommandLine::Result result =
        parse(QString(), {"--config", "/no/such/chat-server.conf"});
    QCOMPARE(result.action, ServerCommandLine::Action::Fail);
    QCOMPARE(result.text,
             QStringLiteral("cannot read the configuration file /no/such/chat-server.conf"));
}

QTEST_GUILESS_MAIN(ServerCommandLineTest)
#include "server_command_line_test.moc"
