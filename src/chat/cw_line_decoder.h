// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/reading/adaptive_decoder.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

// One side of the chat's CW decoding (the local keying, or every remote
// sender together): collects symbols into a code sequence and, from the
// silence since the last symbol ended, turns it into letters (3 units),
// word blanks (7 units) and finished lines (20 units). Times are wall-clock
// seconds handed in by the caller, so it runs the same under a test's clock.
//
// Symbols keyed by a clock (a keyer) are parted by whole units. A sender whose
// spaces stray from them (a straight key, a bug's hand-made dashes) is read
// from then on by the adaptive decoder, which learns the unit from the
// sender's own spacing; its letters and words then close by that unit.
class CwLineDecoder {
  public:
    // Of the last GAPS_WATCHED spaces inside a word, this many off the whole
    // units by more than OFF_UNITS make the timing irregular.
    static constexpr int GAPS_WATCHED = 10;
    static constexpr int OFF_GAPS = 3;
    static constexpr double OFF_UNITS = 0.5;

    CwLineDecoder();
    ~CwLineDecoder();

    // A sequence is kept to this many characters: no code of the table is
    // nearly as long, so a longer one decodes as the unknown-code marker just
    // the same, and a peer streaming long symbols cannot grow it without end.
    static constexpr int MAX_SEQUENCE_LENGTH = 64;

    // How the silence before a symbol came to be: as the sender keyed it (or
    // as it crossed the network), or set here by the playout's re-timing of a
    // sender that sends no times. A re-timed silence is whole units or the
    // network's jitter, and says nothing of the sender's hand.
    enum class Spacing : std::uint8_t { Keyed, Retimed };

    // Takes in one symbol at time now, keyed at wpm words per minute: "." is
    // one unit long, anything else three. The symbol joins the sequence as it
    // came; the unit of its speed times the silences until the next one. Only
    // keyed silences count towards reading the sender as a hand.
    void add_symbol(const QString& symbol, double now, double wpm,
                    Spacing spacing = Spacing::Keyed);

    // One pass at time now. Returns the finished line "{nick}: {text}\n" when
    // the silence has reached 20 units with text collected, else an empty text.
    QString pass(double now, const QString& nick);

    // Symbols received since the last letter.
    QString sequence;
    // When the last symbol ends: the time it was taken in plus its length.
    double last_symbol_time = 0.0;
    // 3 units at the last symbol's speed.
    double letter_timeout = 0.3;
    // The line being built.
    QString current_text;

    // Whether the sender's timing was found irregular (read adaptively).
    bool reading_by_hand() const { return adaptive != nullptr; }

  private:
    void watch_gap(double gap, double unit);
    void close_letter();
    void take(const AdaptiveDecoder::Output& output);

    std::deque<bool> off_gaps; // recent spaces inside words: off the units?
    std::unique_ptr<AdaptiveDecoder> adaptive;
};
