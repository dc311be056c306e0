// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/reading/character_stream.h"

#include "common/clock.h"
#include "keying/keyers/keyer_mode_kind.h"
#include "keying/reading/adaptive_decoder.h"

#include <QTimer>

namespace {
// How often an open hand-keyed character looks at its silence: a small
// fraction of a unit even at 50 WPM.
constexpr int SILENCE_CHECK_MS = 5;
} // namespace

CharacterStream::CharacterStream(KeyingEngine& keying, QObject* parent)
    : QObject(parent), engine(keying), seen(keying.settings())
{
    silence_timer = new QTimer(this);
    silence_timer->setInterval(SILENCE_CHECK_MS);
    connect(silence_timer, &QTimer::timeout, this, &CharacterStream::check_silence);
    restart_hand();

    connect(&engine, &KeyingEngine::element_started, this, &CharacterStream::element_started);
    connect(&engine, &KeyingEngine::element_ended, this,
            [this](QChar, double time, Route route) { element_ended(time, route); });
    // The clocked modes' grouping is the keyer's own, by the dial's clock;
    // hand keying is grouped by the operator's own spaces instead.
    connect(&engine, &KeyingEngine::character_completed, this,
            [this](const QString& code, double time, Route route) {
                if (!by_hand())
                    emit character_completed(code, time, route);
            });
    connect(&engine, &KeyingEngine::word_space, this, [this](double time, Route route) {
        if (!by_hand())
            emit word_space(time, route);
    });
    connect(&engine, &KeyingEngine::events_published, this, [this] {
        if (by_hand())
            check_silence();
    });
    connect(&engine, &KeyingEngine::settings_changed, this, &CharacterStream::follow_settings);
    connect(&engine, &KeyingEngine::keying_reset, this, &CharacterStream::clear_hand);
}

CharacterStream::~CharacterStream() = default;

bool CharacterStream::by_hand() const
{
    return keyer_modes::hand_timed(engine.settings().keyer_mode);
}

void CharacterStream::follow_settings()
{
    const KeyingSettings& now = engine.settings();
    if (now.keyer_mode != seen.keyer_mode)
        restart_hand();
    else if (now.wpm != seen.wpm || now.adaptive_lock != seen.adaptive_lock)
        hand->lock_to(now.adaptive_lock ? std::optional<double>(now.wpm) : std::nullopt);
    seen = now;
}

void CharacterStream::restart_hand()
{
    const KeyingSettings& now = engine.settings();
    hand = std::make_unique<AdaptiveDecoder>(now.wpm);
    hand->lock_to(now.adaptive_lock ? std::optional<double>(now.wpm) : std::nullopt);
    hand_open = false;
    hand_mark_sounding = false;
    seen_hand = false;
    silence_timer->stop();
}

// The keyer was put at rest or another route chosen: a character keyed by
// hand so far is gone, as the keyer's own is.
void CharacterStream::clear_hand()
{
    hand->clear();
    hand_open = false;
    hand_mark_sounding = false;
}

double CharacterStream::estimated_wpm() const
{
    return seen_hand ? hand->wpm() : 0.0;
}

std::optional<double> CharacterStream::unread_mark_start() const
{
    if (by_hand() && hand_mark_sounding)
        return hand_mark_start;
    return std::nullopt;
}

void CharacterStream::element_started(QChar symbol, double time, Route route)
{
    if (!by_hand()) {
        emit element_keyed(symbol, time, engine.settings().wpm, route);
        return;
    }
    // A silence long enough closes the character before this mark sounds.
    const AdaptiveDecoder::Output closed = hand->silence(time);
    emit_hand(closed.completed, closed.word_space, time);
    hand_mark_start = time;
    hand_mark_sounding = true;
    if (!hand_open)
        hand_route = route;
    hand_open = true;
}

void CharacterStream::element_ended(double time, Route route)
{
    if (!by_hand() || !hand_mark_sounding)
        return;
    hand_mark_sounding = false;
    const AdaptiveDecoder::Output output = hand->mark(hand_mark_start, time);
    seen_hand = true;
    emit_hand(output.completed, output.word_space, hand_mark_start);
    // What the space before it closed was the character before: this mark
    // is the open one.
    if (!hand_open)
        hand_route = route;
    hand_open = true;
    const double length = time - hand_mark_start;
    emit element_keyed(hand->is_dash(length) ? QLatin1Char('-') : QLatin1Char('.'), hand_mark_start,
                       hand->wpm(), route);
    emit speed_estimated(hand->wpm());
    if (!silence_timer->isActive())
        silence_timer->start();
}

void CharacterStream::check_silence()
{
    if (!by_hand() || !hand->waiting()) {
        silence_timer->stop();
        return;
    }
    // A mark that sounds is no silence; its end is judged with it.
    if (hand_mark_sounding)
        return;
    const double now = engine.clock().now();
    const AdaptiveDecoder::Output output = hand->silence(now);
    emit_hand(output.completed, output.word_space, now);
}

void CharacterStream::emit_hand(const QString& completed, bool word_space_after, double time)
{
    if (!completed.isEmpty()) {
        hand_open = false;
        emit character_completed(completed, time, hand_route);
    }
    if (word_space_after)
        emit word_space(time, hand_route);
}
