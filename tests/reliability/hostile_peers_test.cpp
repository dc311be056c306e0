// SPDX-License-Identifier: GPL-3.0-or-later
// The real program against a chat server that misbehaves in every way it can
// (see HostileConnection): it must stay up, keep its memory and its text
// areas bounded, and come back online after each case. The figures (GUI
// stalls, memory) are printed; bench/hostile_peers_bench runs the long form.
#include "hostile_session.h"
#include "support/test_environment.h"

#include <QJsonArray>
#include <QTest>

namespace {

void print(const HostileSession::Result& r)
{
    for (const HostileSession::Case& c : r.cases)
        qInfo("%-17s ended by %-6s sent %6lld  next attempt %6.0f ms  online again %6.0f ms  "
              "longest stall %5.0f ms  RSS %5.1f MB",
              qPrintable(c.name), qPrintable(c.ended_by), static_cast<long long>(c.sent),
              c.next_attempt_ms, c.online_again_ms, c.longest_stall_ms, c.peak_rss_mb);
    qInfo("peak RSS (VmHWM) %.1f MB, longest stall overall %.0f ms", r.peak_rss_mb,
          r.report.value("max_gap_ms").toDouble());
}

} // namespace

class HostilePeersTest : public QObject {
    Q_OBJECT
  private slots:
    void survives_every_case_and_comes_back_online()
    {
        HostileSession::Options options;
        options.cases = QStringList{"silent",
                                    "oversize_frame",
                                    "oversize_header",
                                    "oversize_message",
                                    "flood",
                                    "chat_flood",
                                    "wpm",
                                    "random",
                                    "midframe",
                                    "midheader"};
        options.flood_seconds = 3;
        const HostileSession::Result r = HostileSession::run(options);
        print(r);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(!r.crashed);
        QCOMPARE(r.exit_code, 0);

        // Every case was seen through, and after each the program tried again
        // and was online again.
        QStringList seen;
        for (const HostileSession::Case& c : r.cases) {
            seen << c.name;
            QVERIFY2(c.next_attempt_ms >= 0, qPrintable(c.name));
            QVERIFY2(c.online_again_ms >= 0, qPrintable(c.name));
        }
        QCOMPARE(seen, options.cases);

        // Everything the floods left behind is bounded.
        const QJsonObject& report = r.report;
        QVERIFY(report.value("rx_tx_symbols").toInteger() >= 3000 / 2);
        for (const char* view : {"rx_tx_view", "chat_view", "cw_view"})
            QVERIFY2(report.value(view).toObject().value("blocks").toInt() <= 3000, view);
        QVERIFY(report.value("remote_sequence_length").toInt() <= 64);
        QVERIFY(report.value("most_tones_held").toInt() <= 64);
        // Generous: an idle window is ~30 MB, and the worst case (64 tones of
        // the longest remote length) adds ~20 MB.
        if (RSS_BOUNDS_APPLY)
            QVERIFY2(r.peak_rss_mb < 300, qPrintable(QString::number(r.peak_rss_mb)));
    }
};

QTEST_GUILESS_MAIN(HostilePeersTest)
#include "hostile_peers_test.moc"
