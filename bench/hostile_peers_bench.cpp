// SPDX-License-Identifier: GPL-3.0-or-later
// The real program (its own start-up, on the chat tab) against a chat server
// of our own that misbehaves: frames over the size limit, 1,000 cw (and
// chat) messages a second for 30 s, tiny and huge speeds, random bytes, a
// server that never answers the handshake, connections cut in the middle of
// a frame; then a flood of 32 KiB messages. For each case: how it ended, when
// the program tried again and was online again, the longest GUI-thread stall
// and the highest memory while it lasted; and the peak memory of the run.
//   hostile_peers_bench [--seconds S]   (flood length, default 30)
#include "hostile_session.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>
#include <cstring>

namespace {

void print(const char* title, const HostileSession::Result& r)
{
    std::printf("%s\n", title);
    if (!r.error.isEmpty())
        std::printf("  ERROR: %s\n", qPrintable(r.error));
    std::printf("  %-17s %-7s %7s %13s %13s %14s %9s %21s\n", "case", "ended", "sent",
                "next attempt", "online again", "longest stall", "peak RSS", "RSS third in -> end");
    for (const HostileSession::Case& c : r.cases) {
        // Cases too short for a sample a third of the way in show no trend.
        const QString trend = c.rss_third_mb > 0 ? QStringLiteral("%1 -> %2 MB")
                                                       .arg(c.rss_third_mb, 0, 'f', 1)
                                                       .arg(c.rss_end_mb, 0, 'f', 1)
                                                 : QStringLiteral("-");
        std::printf("  %-17s %-7s %7lld %10.0f ms %10.0f ms %11.0f ms %6.1f MB %21s\n",
                    qPrintable(c.name), qPrintable(c.ended_by), static_cast<long long>(c.sent),
                    c.next_attempt_ms, c.online_again_ms, c.longest_stall_ms, c.peak_rss_mb,
                    qPrintable(trend));
    }
    const QJsonObject& report = r.report;
    std::printf("  peak RSS (VmHWM) %.1f MB; longest stall of the whole run %.0f ms; exit code "
                "%d%s\n",
                r.peak_rss_mb, report.value("max_gap_ms").toDouble(), r.exit_code,
                r.crashed ? " (crashed)" : "");
    std::printf("  symbols shown %lld; RX/TX view %d lines, chat view %d lines, CW area %d "
                "lines; at most %d tones held\n",
                static_cast<long long>(report.value("rx_tx_symbols").toInteger()),
                report.value("rx_tx_view").toObject().value("blocks").toInt(),
                report.value("chat_view").toObject().value("blocks").toInt(),
                report.value("cw_view").toObject().value("blocks").toInt(),
                report.value("most_tones_held").toInt());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    double seconds = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);

    HostileSession::Options options;
    options.cases = QStringList{
        "silent", "oversize_frame", "oversize_header", "oversize_message", "flood", "chat_flood",
        "wpm",    "random",         "midframe",        "midheader"};
    options.flood_seconds = seconds;
    options.timeout_s = static_cast<int>(2 * seconds) + 180;
    print(qPrintable(
              QStringLiteral("Hostile peers, floods of 1,000 messages/s for %1 s:").arg(seconds)),
          HostileSession::run(options));

    HostileSession::Options big;
    big.cases = QStringList{"flood"};
    big.flood_seconds = seconds;
    big.symbol_bytes = 2000;
    big.nick_bytes = 30000;
    big.timeout_s = static_cast<int>(seconds) + 120;
    print(qPrintable(QStringLiteral("Flood of 32 KiB cw messages (2,000-byte symbol, 30,000-byte "
                                    "nickname), 1,000/s for %1 s:")
                         .arg(seconds)),
          HostileSession::run(big));
    return 0;
}
