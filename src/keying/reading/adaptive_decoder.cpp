// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/reading/adaptive_decoder.h"
#include "common/morse_speed.h"

#include <algorithm>

namespace {
// The lock lets the speed stray this far from the dial.
constexpr double LOCK_SPAN = 0.25;
// Until this many of the operator's spaces are known, silence alone does not
// close a character sooner than the dial's letter space (with some slack):
// the first marks of an operator at half the dial's speed fit dashes as well
// as dots, and a character closed too early cannot be taken back. The next
// mark closes it as soon as its space is judged, so only the display waits.
constexpr int SPACES_TO_TRUST = 4;
constexpr double DIAL_LETTER_UNITS = 3.0 * 1.25;
} // namespace

AdaptiveDecoder::AdaptiveDecoder(double initial_wpm)
    : estimator(morse_speed::unit_seconds(initial_wpm)),
      dial_unit(morse_speed::unit_seconds(initial_wpm))
{
}

double AdaptiveDecoder::silence_letter_threshold() const
{
    if (estimator.spaces_known() >= SPACES_TO_TRUST)
        return estimator.letter_threshold();
    return std::max(estimator.letter_threshold(), DIAL_LETTER_UNITS * dial_unit);
}

AdaptiveDecoder::Output AdaptiveDecoder::mark(double start, double end)
{
    Output output;
    if (last_end) {
        const double space = start - *last_end;
        estimator.add_space(space);
        estimator.add_mark(end - start);
        estimator.update();
        // Judged after this mark joined the estimate: after a change of
        // speed, the first fast letter space is seen as one.
        if (!letter_done && space >= estimator.letter_threshold()) {
            output.completed = complete();
            letter_done = true;
        }
        if (letter_done && !word_done && space >= estimator.word_threshold()) {
            output.word_space = true;
            word_done = true;
        }
    } else {
        estimator.add_mark(end - start);
        estimator.update();
    }
    pending.append(end - start);
    last_end = end;
    letter_done = false;
    word_done = false;
    return output;
}

AdaptiveDecoder::Output AdaptiveDecoder::silence(double now)
{
    Output output;
    if (!last_end)
        return output;
    const double space = now - *last_end;
    if (!letter_done && space >= silence_letter_threshold()) {
        output.completed = complete();
        letter_done = true;
    }
    if (letter_done && !word_done && space >= estimator.word_threshold()) {
        output.word_space = true;
        word_done = true;
    }
    return output;
}

QString AdaptiveDecoder::complete()
{
    QString sequence;
    const double threshold = estimator.dash_threshold();
    for (double length : pending)
        sequence += length >= threshold ? QLatin1Char('-') : QLatin1Char('.');
    pending.clear();
    return sequence;
}

void AdaptiveDecoder::lock_to(std::optional<double> wpm)
{
    if (wpm && *wpm > 0) {
        dial_unit = morse_speed::unit_seconds(*wpm);
        estimator.set_dial(dial_unit);
    }
    if (wpm && *wpm > 0)
        estimator.set_limits(morse_speed::unit_seconds(*wpm * (1 + LOCK_SPAN)),
                             morse_speed::unit_seconds(*wpm * (1 - LOCK_SPAN)));
    else
        estimator.set_limits(0, 0);
}

void AdaptiveDecoder::clear()
{
    pending.clear();
    last_end.reset();
    letter_done = true;
    word_done = true;
}
