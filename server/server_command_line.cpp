// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_command_line.h"

#include "nats_link.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtNumeric>

namespace {

// Turns the program's arguments into a Result that says what to do next. Help and version are
// answered first; otherwise defaults, the file's settings and the given options are laid over one
// another in one map of strings, so that a value is checked by the same rules wherever it came
// from. The names below serve as option name, file key and map key alike. A Result starts as Fail
// and the helpers write their reason straight into its text; it becomes Run only after the last
// check has passed.
const QString HOST = QStringLiteral("host");
const QString PORT = QStringLiteral("port");
const QString CERT = QStringLiteral("cert");
const QString KEY = QStringLiteral("key");
const QString MAX_CONNECTIONS = QStringLiteral("max-connections");
const QString RATE = QStringLiteral("rate");
const QString NATS = QStringLiteral("nats");
const QString PING_SECONDS = QStringLiteral("ping-seconds");
const QString MAX_PER_IP = QStringLiteral("max-per-ip");
const QString HANDSHAKE_TIMEOUT = QStringLiteral("handshake-timeout");
const QString REUSE_PORT = QStringLiteral("reuse-port");
const QString CONFIG = QStringLiteral("config");

// The keys a file may use, and the options parse copies into its map. CONFIG is left out, so a
// file cannot name another file. A new setting must be added here as well as in add_options, or
// the command line would accept it and then ignore it.
QStringList setting_names()
{
    return {HOST,      PORT, CERT,         KEY,        MAX_CONNECTIONS,
            RATE,      NATS, PING_SECONDS, MAX_PER_IP, HANDSHAKE_TIMEOUT,
            REUSE_PORT};
}

void add_options(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Relays Kestrun's CW chat between its clients."));
    // Reads -port like --port; by default Qt would take it as the one-letter options p, o, r and
    // t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Entries with a value name at the end take a value; help, version and reuse-port are plain
    // flags. The defaults quoted here are only text: those in force stand in parse, and the two
    // must be changed together.
    parser.addOptions({
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")},
        {{QStringLiteral("v"), QStringLiteral("version")},
         QStringLiteral("Show the version and exit.")},
        {CONFIG,
         QStringLiteral("Read settings from this file (key=value lines; the options below win)."),
         QStringLiteral("file")},
        {HOST, QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("address")},
        {PORT, QStringLiteral("Port to listen on, 0 for any (default 8765)."),
         QStringLiteral("port")},
        {CERT,
         QStringLiteral(
             "PEM certificate or chain (default: kestrun-chat-cert.pem beside the program)."),
         QStringLiteral("file")},
        {KEY, QStringLiteral("PEM private key (default: kestrun-chat-key.pem beside the program)."),
         QStringLiteral("file")},
        {MAX_CONNECTIONS, QStringLiteral("Most clients at once (default 2000)."),
         QStringLiteral("count")},
        {RATE, QStringLiteral("Messages per second a client may send (default 100)."),
         QStringLiteral("count")},
        {NATS,
         QStringLiteral("Join the other instances through this NATS cluster: nats://host:port, "
                        "several separated by commas (default: run alone)."),
         QStringLiteral("urls")},
        {PING_SECONDS,
         QStringLiteral(
             "Ping every client this often; drop one silent for three times as long (default 10)."),
         QStringLiteral("seconds")},
        {MAX_PER_IP, QStringLiteral("Most connections from one address at once (default 16)."),
         QStringLiteral("count")},
        {HANDSHAKE_TIMEOUT,
         QStringLiteral(
             "Seconds a connection has for its TLS handshake and WebSocket upgrade (default 5)."),
         QStringLiteral("seconds")},
        {REUSE_PORT,
         QStringLiteral("Share the address and port with other instances on this machine, the "
                        "kernel spreading the connections among them; join them with --nats "
                        "(in the file: reuse-port=true).")},
    });
}

// The file's settings by name; false with the reason when it cannot be used.
// Lines are key=value, blank, or comments starting with # or ;. A relative
// certificate or key path in the file is taken from the file's folder,
// which is where whoever wrote it was looking.
bool read_file(const QString& path, QMap<QString, QString>* values, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the configuration file ") + path;
        return false;
    }
    const QDir folder = QFileInfo(path).dir();
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')))
            continue;
        // The first = divides the line, so a value may contain others. Without one, left(-1)
        // returns the whole line, which is why equals is tested before the name means anything.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = line.left(equals).trimmed();
        if (equals < 0 || !setting_names().contains(name)) {
            *error = path + QStringLiteral(":") + QString::number(number) +
                     (equals < 0 ? QStringLiteral(": not a key=value line: ")
                                 : QStringLiteral(": unknown setting: ")) +
                     (equals < 0 ? line : name);
            return false;
        }
        // Only a whole line can be a comment: "port=9000 # main" gives the value "9000 # main",
        // which to_options refuses.
        QString value = line.mid(equals + 1).trimmed();
        // In /etc/chat/server.conf, cert=tls/a.pem becomes /etc/chat/tls/a.pem, while an absolute
        // path stays as it is. An empty value is left alone, since it would otherwise turn into
        // the folder itself.
        if ((name == CERT || name == KEY) && !value.isEmpty())
            value = folder.absoluteFilePath(value);
        // Replaces the default, or an earlier line with the same name: the last one wins.
        values->insert(name, value);
    }
    return true;
}

// Checks the merged values and fills in the options. The error must be empty on entry, because its
// being empty afterwards is what counts as success.
bool to_options(const QMap<QString, QString>& values, ServerCommandLine::Result& result,
                QString* error)
{
    ChatServer::Options& options = result.options;
    bool port_ok = false;
    bool max_ok = false;
    bool rate_ok = false;
    bool ping_ok = false;
    bool per_ip_ok = false;
    bool timeout_ok = false;
    const uint port = values[PORT].toUInt(&port_ok);
    const int max = values[MAX_CONNECTIONS].toInt(&max_ok);
    const double rate = values[RATE].toDouble(&rate_ok);
    const double ping = values[PING_SECONDS].toDouble(&ping_ok);
    const int per_ip = values[MAX_PER_IP].toInt(&per_ip_ok);
    const double timeout = values[HANDSHAKE_TIMEOUT].toDouble(&timeout_ok);
    if (!options.host.setAddress(values[HOST]))
        *error = QStringLiteral("not an IP address: ") + values[HOST];
    else if (!port_ok || port > 65535)
        *error = QStringLiteral("not a port: ") + values[PORT];
    else if (!max_ok || max < 1)
        *error = QStringLiteral("not a connection limit: ") + values[MAX_CONNECTIONS];
    else if (!rate_ok || !(rate > 0) || !qIsFinite(rate))
        *error = QStringLiteral("not a rate: ") + values[RATE];
    else if (!ping_ok || !(ping >= 0.1 && ping <= 3600))
        *error = QStringLiteral("not a ping interval: ") + values[PING_SECONDS];
    else if (!per_ip_ok || per_ip < 1)
        *error = QStringLiteral("not a connection limit: ") + values[MAX_PER_IP];
    else if (!timeout_ok || !(timeout > 0) || timeout > 3600)
        *error = QStringLiteral("not a time in seconds: ") + values[HANDSHAKE_TIMEOUT];
    else if (values[REUSE_PORT] != QLatin1String("true") &&
             values[REUSE_PORT] != QLatin1String("false"))
        *error = QStringLiteral("not true or false: ") + values[REUSE_PORT];
    else if (!values[NATS].isEmpty() && NatsLink::parse_servers(values[NATS]).isEmpty())
        *error = QStringLiteral("not a list of nats:// addresses: ") + values[NATS];
    if (!error->isEmpty())
        return false;
    // The cast loses nothing, as ports over 65535 were refused above.
    options.port = static_cast<quint16>(port);
    options.max_connections = max;
    options.rate_per_second = rate;
    options.burst = rate;
    // A client gets three pings to answer before it counts as gone.
    options.ping_interval_ms = static_cast<int>(ping * 1000);
    // Taken from the interval already cut to whole milliseconds, so the ratio stays exact: 10
    // seconds give 10000 and 30000. The longest interval allowed, 3600 seconds, gives 10800000,
    // which still fits an int.
    options.idle_limit_ms = 3 * options.ping_interval_ms;
    options.max_per_ip = per_ip;
    options.handshake_timeout_ms = static_cast<int>(timeout * 1000);
    options.cert_file = values[CERT];
    options.key_file = values[KEY];
    options.reuse_port = values[REUSE_PORT] == QLatin1String("true");
    // An empty setting splits into one blank entry, for which parse_servers returns an empty list.
    result.nats_servers = NatsLink::parse_servers(values[NATS]);
    return true;
}

} // namespace

ServerCommandLine::Result ServerCommandLine::parse(const QStringList& arguments,
                                                   const QString& program_dir)
{
    Result result;
    QCommandLineParser parser;
    add_options(parser);
    // Unlike process(), parse() neither prints nor exits, so an unknown option comes back to the
    // caller as a failed Result.
    if (!parser.parse(arguments)) {
        result.text = parser.errorText();
        return result;
    }
    // Answered before the configuration file is opened, so a broken file cannot keep the help or
    // version from being shown.
    if (parser.isSet(QStringLiteral("help"))) {
        result.action = Action::ShowHelp;
        // The usage line names the program, not the path it was started by.
        const QString text = parser.helpText();
        result.text =
            QStringLiteral("Usage: kestrun-chat-server [options]") + text.mid(text.indexOf('\n'));
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.action = Action::ShowVersion;
        result.text = QStringLiteral("kestrun-chat-server " KESTRUN_VERSION "\n");
        return result;
    }
    // This also catches "--reuse-port true": the flag takes no value, so "true" is left over as an
    // argument of its own.
    if (!parser.positionalArguments().isEmpty()) {
        result.text =
            QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return result;
    }

    const QDir beside(program_dir);
    // Host, the numbers and reuse-port need an entry here, as a missing one would read as empty
    // and be refused.
    QMap<QString, QString> values{
        {HOST, QStringLiteral("127.0.0.1")},
        {PORT, QStringLiteral("8765")},
        {CERT, beside.filePath(QStringLiteral("kestrun-chat-cert.pem"))},
        {KEY, beside.filePath(QStringLiteral("kestrun-chat-key.pem"))},
        {MAX_CONNECTIONS, QStringLiteral("2000")},
        {RATE, QStringLiteral("100")},
        {PING_SECONDS, QStringLiteral("10")},
        {MAX_PER_IP, QStringLiteral("16")},
        {HANDSHAKE_TIMEOUT, QStringLiteral("5")},
        {REUSE_PORT, QStringLiteral("false")},
    };
    // Read before the options are applied, so that they can overwrite it. A bad file stops the
    // start even if they would replace all it sets.
    if (parser.isSet(CONFIG) && !read_file(parser.value(CONFIG), &values, &result.text))
        return result;
    // The flag's presence means true, so the command line can turn reuse-port on but not undo a
    // file's true. Certificate and key paths given here are kept as typed, not resolved against
    // the file's folder.
    for (const QString& name : setting_names()) {
        if (parser.isSet(name))
            values[name] = name == REUSE_PORT ? QStringLiteral("true") : parser.value(name);
    }
    if (to_options(values, result, &result.text))
        result.action = Action::Run;
    return result;
}
