// SPDX-License-Identifier: GPL-3.0-or-later
// The progress database: how long the GUI thread is held by the write of one
// answer (median, 99th percentile, worst of --answers N writes, default 5000,
// into a file that grows as in long use), and the kill loop's long form
// (--kills N, default 200): a writer killed mid-write again and again, the
// file checked after each kill.
#include "progress/sqlite_progress_store.h"
#include "support/kill_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int option(const QStringList& args, const QString& name, int fallback)
{
    const int at = static_cast<int>(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int answers = option(args, "--answers", 5000);
    const int kills = option(args, "--kills", 200);
    QTemporaryDir dir;

    {
        SqliteProgressStore store(dir.filePath("writes.sqlite"), 1);
        if (!store.available()) {
            std::fprintf(stderr, "store unusable: %s\n", qPrintable(store.failure()));
            return 1;
        }
        std::vector<double> micros;
        QElapsedTimer timer;
        for (int i = 0; i < answers; ++i) {
            AnswerRecord answer;
            answer.at = QDateTime::currentDateTimeUtc();
            answer.exercise = QStringLiteral("game");
            answer.item = QString(QChar('A' + i % 26));
            answer.answer = answer.item;
            answer.correct = i % 4 != 0;
            answer.response_ms = 300 + i % 700;
            answer.wpm = 20;
            timer.start();
            store.record(answer);
            micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        }
        std::printf("one answer's write, %d writes: median %.1f us, p99 %.1f us, max %.1f us\n",
                    answers, percentile(micros, 0.5), percentile(micros, 0.99),
                    percentile(micros, 1.0));
        timer.start();
        const auto rows = store.answers(QDateTime());
        std::printf("reading all %zu answers (the Progress tab's query): %.1f ms\n", rows.size(),
                    static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }

    QElapsedTimer total;
    total.start();
    const KillLoop::Result result =
        KillLoop::run(PROGRESS_WRITER, dir.filePath("killed.sqlite"), kills, 2026u);
    std::printf("kill loop: %d kills in %.1f s, %lld answers confirmed, %lld stored, "
                "%d kills kept the answer being written, integrity: %s\n",
                result.kills, total.elapsed() / 1000.0, result.confirmed, result.stored,
                result.unconfirmed_kept,
                result.error.isEmpty() ? "ok after every kill" : qPrintable(result.error));
    return result.error.isEmpty() ? 0 : 1;
}
