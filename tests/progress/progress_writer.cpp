// SPDX-License-Identifier: GPL-3.0-or-later
// Not a test: writes answers to the progress database as fast as it can,
// printing "written N" after each one is stored, until it is killed.
// progress_writer <database path> [count]
#include "progress/sqlite_progress_store.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const long count = argc > 2 ? std::atol(argv[2]) : -1;
    SqliteProgressStore store(QString::fromLocal8Bit(argv[1]), QDateTime::currentMSecsSinceEpoch());
    if (!store.available()) {
        std::fprintf(stderr, "store unusable: %s\n", qPrintable(store.failure()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (long i = 1; count < 0 || i <= count; ++i) {
        AnswerRecord answer;
        answer.at = QDateTime::currentDateTimeUtc();
        answer.exercise = i % 3 ? QStringLiteral("game") : QStringLiteral("trainer");
        answer.item = QStringLiteral("QTH");
        answer.answer = i % 2 ? QStringLiteral("QTH") : QStringLiteral("QTS");
        answer.correct = i % 2;
        answer.response_ms = static_cast<int>(i % 5000);
        answer.wpm = 20;
        store.record(answer);
        if (!store.available())
            return 1;
        std::printf("written %ld\n", i);
        std::fflush(stdout);
    }
    return 0;
}
