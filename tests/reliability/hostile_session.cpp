// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_session.h"

#include "program_sandbox.h"
#include "support/local_ports.h"
#include "watched_process.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Drives a scripted server and the real program as two child processes, then turns their output
// into figures per case. The server must be listening before the settings naming its port are
// written and the program is started. The run then waits on both outputs until the connection
// after the last case is up, and stops the program before the server. The program's report is read
// next, because the per-case figures join the server's connection lines with the report's status
// changes and samples on one time scale in milliseconds.
constexpr int START_MS = 30000;

// The time of the server's line for a connection and event, or -1.
double connection_time(const QList<QJsonObject>& lines, int connection, const QString& event,
                       const QString& field)
{
    // The first match wins. -1 means no such line; a matching line without the field gives 0
    // instead.
    for (const QJsonObject& line : lines)
        if (line.value("connection").toInt() == connection && line.value("event") == event)
            return line.value(field).toDouble();
    return -1;
}

// Strictly later than the given time, and the first in array order, so the statuses must be listed
// oldest first.
double first_online_after(const QJsonArray& statuses, double at)
{
    for (const QJsonValue& status : statuses) {
        const QJsonObject s = status.toObject();
        if (s.value("key") == "online" && s.value("at").toDouble() > at)
            return s.value("at").toDouble();
    }
    return -1;
}

} // namespace

// A set-up failure returns early with only the error filled in, leaving exit_code at -1. Once the
// program has started, a timeout still goes through shutdown and reading, so its partial figures
// are kept.
HostileSession::Result HostileSession::run(const Options& options)
{
    Result result;
    ProgramSandbox sandbox;
    if (!sandbox.valid() || !sandbox.make_certificate()) {
        result.error = QStringLiteral("no certificate");
        return result;
    }
    // Chosen here because the server's arguments and the program's settings must name the same
    // port.
    const quint16 port = local_ports::free_port();
    WatchedProcess server;
    const QStringList server_args = {"--port",         QString::number(port),
                                     "--cert",         sandbox.cert_file(),
                                     "--key",          sandbox.key_file(),
                                     "--cases",        options.cases.join(','),
                                     "--rate",         QString::number(options.rate),
                                     "--seconds",      QString::number(options.flood_seconds),
                                     "--nick-bytes",   QString::number(options.nick_bytes),
                                     "--symbol-bytes", QString::number(options.symbol_bytes)};
    if (!server.start(HOSTILE_CHAT_SERVER, server_args, sandbox.environment()) ||
        !server.wait_for(
            [](const QList<QJsonObject>& lines) {
                // The server's first line is plain text rather than JSON, so it is looked up under
                // "text".
                return !lines.isEmpty() &&
                       lines.first().value("text").toString().startsWith("listening");
            },
            START_MS)) {
        result.error = QStringLiteral("hostile server did not start: ") + server.errors();
        return result;
    }
    sandbox.write_settings(ProgramSandbox::chat_settings(port, sandbox.ca_file()));

    WatchedProcess client;
    const QString report = sandbox.path("report.json");
    if (!client.start(RELIABILITY_CLIENT, {"--tab", "3", "--out", report}, sandbox.environment())) {
        result.error = QStringLiteral("program did not start");
        return result;
    }
    // Done when the connection after the last case is up and the program
    // has said it is online since.
    const int good_connection = static_cast<int>(options.cases.size()) + 1;
    // Connections count from 1, one per case: with ten cases, the eleventh is the one that must
    // stay up.
    const bool finished_cases = server.wait_for(
        [&](const QList<QJsonObject>& lines) {
            // Holds at once with no waiting time; it is here to take in the program's output while
            // the outer wait is on the server, so that the lines read below are current.
            client.wait_for([](const QList<QJsonObject>&) { return true; }, 0);
            const double up = connection_time(lines, good_connection, "upgraded", "at");
            if (up < 0)
                return false;
            // The two stamps come from different processes, so a second of slack is allowed: with
            // the upgrade at 50000, a status at 49200 counts and one at 48900 does not.
            for (const QJsonObject& line : client.lines())
                if (line.value("event") == "status" && line.value("detail") == "online" &&
                    line.value("at").toDouble() >= up - 1000)
                    return true;
            return false;
        },
        options.timeout_s * 1000);
    // A last second online, so the figures show it settled.
    client.wait_for([](const QList<QJsonObject>&) { return false; }, 1000);
    client.terminate();
    client.finish(30000);
    result.exit_code = client.exit_code();
    result.crashed = client.crashed();
    // The condition never holds, so this is a pause for the server's last lines about the closed
    // connection to arrive.
    server.wait_for([](const QList<QJsonObject>&) { return false; }, 300);
    server.terminate();
    server.finish(10000);

    // Must come after the program has finished and before read_cases, which takes statuses and
    // samples from this report.
    result.report = ProgramSandbox::read_json(report);
    result.peak_rss_mb = result.report.value("vm_hwm_kb").toDouble() / 1024;
    read_cases(server.lines(), result);
    if (!finished_cases) {
        result.error = QStringLiteral("the program was not back online after the last case; "
                                      "last lines of the server and the program: ");
        for (const QList<QJsonObject>* lines : {&server.lines(), &client.lines()})
            for (qsizetype i = std::max<qsizetype>(0, lines->size() - 3); i < lines->size(); ++i)
                result.error += QJsonDocument(lines->at(i)).toJson(QJsonDocument::Compact) + ' ';
    }
    if (result.report.isEmpty())
        result.error = QStringLiteral("no report from the program: ") + client.errors().right(2000);
    return result;
}

// Builds one Case from each "ended" line, looking ahead to the following connection's lines for
// the recovery times. Times that cannot be found stay at -1.
void HostileSession::read_cases(const QList<QJsonObject>& lines, Result& result)
{
    const QJsonArray statuses = result.report.value("statuses").toArray();
    const QJsonArray samples = result.report.value("samples").toArray();
    for (const QJsonObject& line : lines) {
        // The well-behaved connection is no case of its own, but its lines still serve as the next
        // connection of the last case.
        if (line.value("event") != "ended" || line.value("case") == "good")
            continue;
        Case c;
        c.name = line.value("case").toString();
        c.accepted = line.value("accepted").toDouble();
        c.upgraded = line.value("upgraded").toDouble();
        c.end = line.value("end").toDouble();
        c.ended_by = line.value("ended_by").toString();
        c.sent = line.value("sent").toInteger();
        const int number = line.value("connection").toInt();
        // The accept time is taken from the next connection's "ended" line. One that has not ended
        // has no such line yet, so its upgrade time stands in, which is slightly later.
        const double next = connection_time(lines, number + 1, "ended", "accepted");
        const double next_up = connection_time(lines, number + 1, "upgraded", "at");
        const double next_accepted = next >= 0 ? next : next_up;
        if (next_accepted >= 0)
            c.next_attempt_ms = next_accepted - c.end;
        // Online on a later connection, not the notice of this one arriving late.
        const double online = first_online_after(statuses, std::max(c.end, next_accepted));
        if (online >= 0)
            c.online_again_ms = online - c.end;
        // The case lasts from its connection to the next one, so the work
        // it left behind on the GUI thread counts to it.
        const double until = next_accepted >= 0 ? next_accepted : c.end + 3000;
        // Samples are taken in time order, so each assignment below leaves the last one in its
        // range. For a case from 1000 to 4000, rss_third_mb is the last sample up to 2000 and
        // rss_end_mb the last up to 4000.
        for (const QJsonValue& value : samples) {
            const QJsonObject s = value.toObject();
            const double at = s.value("at").toDouble();
            if (at <= c.accepted || at > until + 100)
                continue;
            const double rss_mb = s.value("rss").toDouble() / 1024;
            c.longest_stall_ms = std::max(c.longest_stall_ms, s.value("gap").toDouble());
            c.peak_rss_mb = std::max(c.peak_rss_mb, rss_mb);
            if (at <= c.accepted + (c.end - c.accepted) / 3)
                c.rss_third_mb = rss_mb;
            if (at <= c.end)
                c.rss_end_mb = rss_mb;
        }
        result.cases.append(c);
    }
    // Lines come in the order connections ended; sorting by accept time restores the order in
    // which the cases were played.
    std::sort(result.cases.begin(), result.cases.end(),
              [](const Case& a, const Case& b) { return a.accepted < b.accepted; });
}
