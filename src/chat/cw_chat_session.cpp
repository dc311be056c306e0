// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/cw_chat_session.h"

#include "audio/tone.h"
#include "common/clock.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/operator_settings.h"
#include "keying/reading/character_stream.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Play times are sums of milliseconds in doubles: a gap of exactly three units
// may come out a hair short of them.
constexpr double SILENCE_ROUNDING_S = 1e-6;
} // namespace

CwChatSession::CwChatSession(KeyingEngine& engine, const CharacterStream& stream,
                             const OperatorSettings& settings, const Clock& wall_clock,
                             QObject* parent)
    : QObject(parent), keying(engine), characters(stream), operator_settings(settings),
      wall(wall_clock)
{
    // The decoders' timer ticks only while a side holds a sequence or a line,
    // so an idle program does not wake every few milliseconds; its ticks
    // still check everything themselves. Keying needs no timer here: the
    // character stream says when each symbol is known.
    decoder_timer = new QTimer(this);
    decoder_timer->setObjectName(QStringLiteral("chatDecoders"));
    decoder_timer->setInterval(DECODER_MS);
    connect(decoder_timer, &QTimer::timeout, this, &CwChatSession::process_decoders);
    playout_timer = new QTimer(this);
    playout_timer->setObjectName(QStringLiteral("chatPlayout"));
    playout_timer->setSingleShot(true);
    // A symbol's play time is its rhythm: a coarse timer would be 5 % late.
    playout_timer->setTimerType(Qt::PreciseTimer);
    connect(playout_timer, &QTimer::timeout, this, &CwChatSession::play_due_symbols);
    // Each symbol keyed on the chat's route, as soon as it is known, with
    // the time it started: a clocked one as it starts, a hand-keyed one once
    // it has ended and its length says dot or dash.
    connect(&characters, &CharacterStream::element_keyed, this,
            [this](QChar symbol, double start, double wpm, KeyingEngine::Route route) {
                if (route == KeyingEngine::Route::Chat)
                    send_symbol(QString(symbol), start, wpm);
            });
}

CwChatSession::~CwChatSession() = default;

void CwChatSession::set_decoding(bool on)
{
    decoding = on;
}

// The sidetone of a symbol keyed here is already sounding: the keying engine
// makes it in the sound stream.
void CwChatSession::send_symbol(const QString& symbol, std::optional<double> started,
                                std::optional<double> keyed_wpm)
{
    // Each symbol goes out at the speed it was keyed at (hand keying: the
    // speed read from it), so that peers sound and space it as it was keyed.
    const int wpm = keyed_wpm && *keyed_wpm > 0
                        ? std::clamp(static_cast<int>(std::lround(*keyed_wpm)), MIN_WPM, MAX_WPM)
                        : operator_settings.current().wpm;
    emit symbol_shown(symbol);
    // The own line is read on the element's exact start, not on when this
    // thread heard of it: under load the engine's events come late and in
    // bunches, and their arrival would split letters and join others. The
    // silence that ended as it started is judged first, as a tick would have.
    const double start = started.value_or(keying.clock().now());
    const double start_on_wall = on_wall(start);
    if (decoding)
        pass_side(false, start_on_wall + SILENCE_ROUNDING_S);
    local_side.add_symbol(symbol, start_on_wall, wpm);
    wake_decoders();
    // t is the element's exact start on our monotonic clock (the engine's),
    // which a receiver uses to play our symbols with our spacing.
    emit symbol_keyed(symbol, wpm, std::llround(start * 1000.0));
}

// Remote tones go into the keying engine's stream at their play time, so a
// sender's rhythm is kept to the sample whatever this thread is doing.
void CwChatSession::play_symbol(const QString& symbol, double wpm, double play_time)
{
    // The protocol's bound keeps a peer's tiny speed from asking for hours of
    // samples at once (a dash of 3.6 s at most); it is applied here as well, so
    // the tone stays bounded whoever hands the speed in. Local speeds (5 to
    // 50 WPM) lie far inside it and keep their exact length.
    const double length = chat_protocol::remote_symbol_seconds(symbol, wpm);
    // No samples (a length too short to sound): silence.
    const KeyingSettings& tone = operator_settings.current();
    auto samples = synthesize_tone(tone.frequency, length, tone.volume / 100.0);
    if (!samples)
        return;
    // Play times are on the wall clock; the engine keeps the steady one.
    const double at = keying.clock().now() + (play_time - wall.now());
    // A peer may send symbols far faster than they can sound; once the
    // engine holds as many tones as it can, the rest are not played.
    keying.play_tone_at(std::move(*samples), at);
}

void CwChatSession::take_remote_symbol(const QString& symbol, double wpm, const QString& nick)
{
    const double now = wall.now();
    play_symbol(symbol, wpm, now);
    show_remote_symbol(symbol, wpm, nick, now);
}

void CwChatSession::show_remote_symbol(const QString& symbol, double wpm, const QString& nick,
                                       double play_time, CwLineDecoder::Spacing spacing)
{
    // The decoder reads the gaps as they sound, not as they arrived. A letter
    // gap played exactly (three units to the sample) ends at the very moment
    // the next symbol starts, which no 20 ms tick would ever fall between:
    // the silence that ends here is judged first, as a tick would judge it.
    if (decoding)
        pass_side(true, play_time + SILENCE_ROUNDING_S);
    remote_nick = nick;
    remote_side.add_symbol(symbol, play_time, wpm, spacing);
    wake_decoders();
    emit symbol_shown(symbol);
}

void CwChatSession::receive_remote_symbol(const chat_protocol::Incoming& message)
{
    const double arrival = wall.now();
    const std::optional<double> play =
        playout.schedule(message.client_id, arrival,
                         chat_protocol::remote_symbol_seconds(message.symbol, message.wpm),
                         chat_protocol::remote_unit_seconds(message.wpm), message.t_ms);
    // A sender far ahead of its own sound (a flood): shown and decoded as it
    // comes, but not sounded, as its tones could never keep up.
    if (!play) {
        show_remote_symbol(message.symbol, message.wpm, message.nick, arrival);
        return;
    }
    emit remote_symbol_scheduled(arrival, *play, message.t_ms.has_value(),
                                 message.t_ms.value_or(0));
    // The tone is handed to the engine now, to start at its exact sample; what
    // is shown and decoded follows at the play time.
    play_symbol(message.symbol, message.wpm, *play);
    // Without the sender's time the playout sets the silence before it (whole
    // units inside a letter, the arrival spacing, jitter and all, between
    // letters and words): no sign of a hand for the decoder to learn from.
    const auto spacing =
        message.t_ms ? CwLineDecoder::Spacing::Keyed : CwLineDecoder::Spacing::Retimed;
    scheduled.emplace(*play, ScheduledSymbol{message.symbol, message.wpm, message.nick, spacing});
    play_due_symbols();
}

void CwChatSession::play_due_symbols()
{
    const double now = wall.now();
    while (!scheduled.empty()) {
        const auto first = scheduled.begin();
        // Due, or impossibly far ahead (the wall clock was set back): now.
        const bool far_ahead =
            first->first - now > CwPlayout::MAX_WAIT_SECONDS + CwPlayout::MAX_DELAY_SECONDS;
        if (first->first > now && !far_ahead)
            break;
        const ScheduledSymbol due = first->second;
        const double play_time = far_ahead ? now : first->first;
        scheduled.erase(first);
        show_remote_symbol(due.symbol, due.wpm, due.nick, play_time, due.spacing);
    }
    arm_playout_timer();
}

void CwChatSession::arm_playout_timer()
{
    if (scheduled.empty()) {
        playout_timer->stop();
        return;
    }
    const double wait_s = scheduled.begin()->first - wall.now();
    playout_timer->start(std::max(0, static_cast<int>(std::ceil(wait_s * 1000.0))));
}

void CwChatSession::process_decoders()
{
    // A symbol whose play time has passed is taken in before the silence is
    // judged: when this thread was late, this tick can run after the playout
    // timer was due, and would read the gap before that symbol as longer than
    // it sounded (splitting a letter). So are the elements keyed here that the
    // engine has made but not yet handed over, for the same reason.
    keying.publish_pending();
    play_due_symbols();
    if (!decoding)
        return;
    process_decoder_side(true);
    process_decoder_side(false);
    if (decoders_empty())
        decoder_timer->stop();
}

void CwChatSession::pass_side(bool is_remote, double now)
{
    CwLineDecoder& side = is_remote ? remote_side : local_side;
    const QString line = side.pass(now, is_remote ? remote_nick : own_nick);
    if (!line.isEmpty())
        emit line_decoded(line);
}

void CwChatSession::process_decoder_side(bool is_remote)
{
    double now = wall.now();
    // A hand-keyed mark that sounds is no silence, though it is taken in only
    // once it ends: the silence is judged up to its start until then.
    const std::optional<double> sounding = characters.unread_mark_start();
    if (!is_remote && sounding)
        now = std::min(now, on_wall(*sounding) + SILENCE_ROUNDING_S);
    pass_side(is_remote, now);
}

double CwChatSession::on_wall(double steady_time) const
{
    return wall.now() - (keying.clock().now() - steady_time);
}

void CwChatSession::wake_decoders()
{
    if (!decoder_timer->isActive())
        decoder_timer->start();
}

bool CwChatSession::decoders_empty() const
{
    return remote_side.sequence.isEmpty() && remote_side.current_text.isEmpty() &&
           local_side.sequence.isEmpty() && local_side.current_text.isEmpty();
}
