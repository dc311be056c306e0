// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/morse_speed.h"
#include "keying/reading/unit_estimator.h"

#include <QList>
#include <QString>

#include <optional>

// Reads Morse keyed by hand (a straight key, a bug's dashes, a peer whose
// symbols arrive unevenly), where marks and spaces are not made by a clock:
// it learns the operator's unit from their own keying and splits marks into
// dots and dashes and spaces into element, character and word spaces by it.
// A character is judged when it is complete, so its own marks have already
// informed the estimate. Times are seconds on any steady clock.
class AdaptiveDecoder {
  public:
    struct Output {
        QString completed;       // the code sequence of a completed character, or empty
        bool word_space = false; // a word space follows it
    };

    // Starts from the unit of this speed (words per minute), usually the dial's.
    explicit AdaptiveDecoder(double initial_wpm);

    // One mark, key down at `start` and up at `end`. Marks come in order. The
    // space before it may complete the character before it.
    Output mark(double start, double end);

    // The key is still up at `now`: the silence since the last mark may
    // complete the character, then the word.
    Output silence(double now);

    // Keeps the estimate within ±25 % of this speed, or lets it free.
    void lock_to(std::optional<double> wpm);

    // Forgets everything keyed, keeping the estimate and the lock.
    void clear();

    // Whether a mark this long is a dash by the estimate now.
    bool is_dash(double seconds) const { return seconds >= estimator.dash_threshold(); }

    // A character or the word space after it is still to be judged.
    bool waiting() const { return !word_done; }

    double unit() const { return estimator.unit(); }
    double wpm() const { return morse_speed::wpm_for_unit(estimator.unit()); }

  private:
    // Completes the pending character with the current estimate.
    QString complete();

    // The silence that completes a character before the operator's own
    // spaces are known.
    double silence_letter_threshold() const;

    UnitEstimator estimator;
    double dial_unit;
    QList<double> pending; // mark lengths of the character being keyed
    std::optional<double> last_end;
    bool letter_done = true;
    bool word_done = true;
};
