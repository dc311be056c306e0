// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/engine/keying_timeline.h"

#include "keying/engine/sidetone.h"

#include <algorithm>

namespace {
// Plays queued paddle edges through the keyer on one sample counter, now, giving sidetone samples
// and keying events. run() alternates handle_due(), which settles whatever is due at now, with
// render(), which fills samples up to the next due moment, so changes fall between samples and not
// just at block borders. An ended element opens a gap that count_silence() measures, and the next
// element's start closes it.
constexpr std::int64_t LETTER_UNITS = 3;
constexpr std::int64_t WORD_UNITS = 7;

std::int16_t saturate(int value)
{
    // Clips instead of wrapping: 30000 + 10000 gives 32767, where a plain cast would turn
    // negative.
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}
} // namespace

void KeyingTimeline::set_keyer(KeyerMode* mode, std::uint8_t tag)
{
    keyer = mode;
    keyer_tag = tag;
    if (!keyer)
        return;
    // A reset may forget the levels, as BasicKeyer's does, and a paddle held through the swap
    // sends no new edge, so the levels are told again.
    keyer->reset();
    keyer->paddles_changed(now, dot, dash);
    // A paddle already held keys as soon as an element may start.
    may_ask = true;
}

bool KeyingTimeline::edge(std::int64_t at, bool dot_level, bool dash_level, double stamp)
{
    if (edge_count == edges.size())
        return false;
    // Samples before now are already made, so an edge at 900 with now at 1000 is queued for 1000.
    // Only the head is checked later, hence the need for edges in order.
    edges[(edge_head + edge_count) % edges.size()] =
        PendingEdge{std::max(at, now), dot_level, dash_level, stamp};
    ++edge_count;
    return true;
}

void KeyingTimeline::run(std::int16_t* mix, std::int64_t frames)
{
    const std::int64_t block_start = now;
    const std::int64_t end = now + frames;
    for (;;) {
        // Also runs when now has reached end, so what falls due on the block's border is settled
        // in this call.
        handle_due();
        if (now >= end)
            break;
        // At least one sample forward, so the loop cannot stall; NEVER is cut to end.
        const std::int64_t next = std::clamp(next_due(), now + 1, end);
        render(mix, block_start, next);
        now = next;
    }
}

void KeyingTimeline::handle_due()
{
    // A clocked element is closed before edges are applied and forces one unit of silence: with a
    // unit of 2646, an end at 10000 sets free_at to 12646.
    if (active && !held && now >= element_end)
        end_element(element_end, element_end + sidetone_unit());
    if (tail_active && now >= release_at + (sidetone ? sidetone->tail() : 0))
        tail_active = false;
    while (edge_count > 0 && edges[edge_head].at <= now) {
        const PendingEdge e = edges[edge_head];
        edge_head = (edge_head + 1) % edges.size();
        --edge_count;
        apply_edge(e);
    }
    // One question per free moment. If the keyer has nothing to send, it is not polled again; the
    // next edge asks.
    if (!active && may_ask && now >= free_at) {
        may_ask = false;
        ask_keyer();
    }
    // Comes last because an element started in this pass has cleared gap, so one starting right on
    // the 3-unit border still joins the letter.
    count_silence();
}

std::int64_t KeyingTimeline::sidetone_unit() const
{
    return sidetone ? sidetone->timing().unit : 0;
}

void KeyingTimeline::end_element(std::int64_t at, std::int64_t next_free)
{
    active = false;
    KeyingEvent event;
    event.kind = KeyingEvent::Kind::ElementEnded;
    event.position = at;
    event.symbol = symbol;
    event.tag = keyer_tag;
    emit_event(event);
    gap = true;
    gap_start = at;
    letter_done = false;
    word_done = false;
    free_at = next_free;
    may_ask = true;
}

void KeyingTimeline::apply_edge(const PendingEdge& e)
{
    dot = e.dot;
    dash = e.dash;
    KeyingEvent event;
    event.kind = KeyingEvent::Kind::PaddlesChanged;
    event.position = e.at;
    event.time = e.stamp;
    event.dot = dot;
    event.dash = dash;
    emit_event(event);
    if (keyer)
        keyer->paddles_changed(e.at, dot, dash);
    // Only the paddle that started the element ends it: a held dash ignores the dot paddle
    // opening.
    if (active && held && !(symbol == '.' ? dot : dash)) {
        // A held element ends at its release; no gap is forced after it.
        tail_active = sidetone && sidetone->tail() > 0;
        release_at = e.at;
        end_element(e.at, e.at);
    }
    // Asks whatever may_ask says, since an earlier question may have gone unanswered. An edge
    // before free_at is left to the question still pending.
    if (!active && e.at >= free_at) {
        may_ask = false;
        ask_keyer();
    }
}

void KeyingTimeline::ask_keyer()
{
    if (!keyer || !sidetone)
        return;
    const std::optional<KeyerMode::Element> element = keyer->next_element(now, sidetone->timing());
    if (!element)
        return;
    active = true;
    // sample_at() sounds one element at a time, so a new one cuts off the old tail.
    tail_active = false;
    symbol = element->symbol;
    // A length of zero or less means the element has no end of its own; apply_edge() ends it on
    // release.
    held = element->length <= 0;
    element_start = now;
    element_length = element->length;
    element_end = held ? NEVER : now + element->length;
    gap = false;
    if (code_length == 0)
        code_tag = keyer_tag;
    if (code_length < KeyingEvent::MAX_CODE)
        code[code_length] = symbol;
    // Counts on past MAX_CODE although further symbols are not stored; count_silence() trims the
    // count when it reports.
    ++code_length;
    KeyingEvent event;
    event.kind = KeyingEvent::Kind::ElementStarted;
    event.position = now;
    event.symbol = symbol;
    event.tag = keyer_tag;
    emit_event(event);
}

void KeyingTimeline::count_silence()
{
    if (!gap)
        return;
    const std::int64_t unit = sidetone_unit();
    if (!letter_done && now >= gap_start + LETTER_UNITS * unit) {
        letter_done = true;
        // After reset() the sequence is empty: no character is reported, but the word space still
        // follows.
        if (code_length > 0) {
            KeyingEvent event;
            event.kind = KeyingEvent::Kind::CharacterCompleted;
            // The border itself, not now: gap_start 10000 and a unit of 2646 give 17938.
            event.position = gap_start + LETTER_UNITS * unit;
            event.tag = code_tag;
            event.code_length =
                static_cast<std::uint8_t>(std::min(code_length, KeyingEvent::MAX_CODE));
            std::copy_n(code, event.code_length, event.code);
            emit_event(event);
        }
        code_length = 0;
    }
    if (letter_done && !word_done && now >= gap_start + WORD_UNITS * unit) {
        word_done = true;
        KeyingEvent event;
        event.kind = KeyingEvent::Kind::WordSpace;
        event.position = gap_start + WORD_UNITS * unit;
        event.tag = code_tag;
        emit_event(event);
    }
}

// Must name every moment handle_due() acts on; one left out would be noticed only at a later stop
// or the block's end.
std::int64_t KeyingTimeline::next_due() const
{
    std::int64_t due = NEVER;
    if (edge_count > 0)
        due = std::min(due, edges[edge_head].at);
    if (active && !held)
        due = std::min(due, element_end);
    if (tail_active && sidetone)
        due = std::min(due, release_at + sidetone->tail());
    if (!active && may_ask)
        due = std::min(due, free_at);
    if (gap && !letter_done)
        due = std::min(due, gap_start + LETTER_UNITS * sidetone_unit());
    else if (gap && !word_done)
        due = std::min(due, gap_start + WORD_UNITS * sidetone_unit());
    return due;
}

void KeyingTimeline::render(std::int16_t* mix, std::int64_t block_start, std::int64_t until)
{
    if (!mix || !sidetone || !(active || tail_active))
        return;
    for (std::int64_t at = now; at < until; ++at) {
        std::int16_t& out = mix[at - block_start];
        out = saturate(out + sample_at(at));
    }
}

std::int16_t KeyingTimeline::sample_at(std::int64_t at) const
{
    const std::int64_t i = at - element_start;
    if (active)
        return held ? sidetone->held(i, -1) : sidetone->clocked(symbol, element_length, i);
    // The index still counts from element_start, so the sine runs into the tail without a phase
    // jump.
    return sidetone->held(i, release_at - element_start);
}

bool KeyingTimeline::busy() const
{
    return active || tail_active || edge_count > 0 || dot || dash || (gap && !word_done) ||
           (may_ask && free_at > now);
}

void KeyingTimeline::reset()
{
    code_length = 0;
    if (keyer) {
        keyer->reset();
        keyer->paddles_changed(now, dot, dash);
    }
}

void KeyingTimeline::emit_event(KeyingEvent event)
{
    sink.keying_event(event);
}
