// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One answer of a training exercise, as the progress store keeps it.
struct AnswerRecord {
    QDateTime at;     // when it was given, UTC
    QString exercise; // "game" or "trainer"
    QString item;     // what was asked
    QString answer;   // what was keyed; empty when only revealed
    bool correct = false;
    std::optional<int> response_ms; // end of the question to the answer's last element
    int wpm = 0;
    qint64 session = 0; // the program run it belongs to (filled in by the store)
    // The listening conditions it was heard in: their preset's key ("clean",
    // "weak", "fading", "static", "busy", "contest" or "custom").
    QString condition = QStringLiteral("clean");
    // The wanted station's signal-to-noise ratio; none when there was no noise.
    std::optional<double> snr_db;
};
