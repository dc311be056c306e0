// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progress/progress_store.h"

// The store of a program without statistics: keeps nothing, gives nothing.
class NullProgressStore final : public ProgressStore {
  public:
    bool available() const override { return false; }
    void record(const AnswerRecord&) override {}
    std::vector<AnswerRecord> answers(const QDateTime&, const QString& = {}) const override
    {
        return {};
    }
    std::vector<AnswerRecord> latest(const QString&, int) const override { return {}; }
};
