// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// What an exercise's item was heard in, kept with its answer: the listening
// conditions preset's key, and the SNR when there was noise.
struct HeardConditions {
    QString preset = QStringLiteral("clean");
    std::optional<double> snr_db;
};
