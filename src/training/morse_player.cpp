// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/morse_player.h"

#include "audio/audio_output.h"
#include "audio/tone.h"
#include "training/training_morse.h"

#include <algorithm>

namespace {

// Sample index of a moment of the sound, so lengths add up on the sample clock
// instead of each being rounded on its own.
std::size_t sample_at(double seconds)
{
    return static_cast<std::size_t>(seconds * AudioOutput::SAMPLE_RATE);
}

} // namespace

Samples MorsePlayer::single_tone(double duration, int frequency, double volume)
{
    return synthesize_tone(frequency, duration, volume).value_or(Samples{});
}

SpacedSound MorsePlayer::render(const QString& text, const PlaybackSettings& settings)
{
    const double u = settings.unit;
    // Without Farnsworth spacing a character ends with u after its last
    // symbol and 4u more: u * 4 + u, formed as the exercises always have.
    const double plain_gap = u + u * 4;
    const FarnsworthSpacing gaps =
        settings.spacing.value_or(FarnsworthSpacing{plain_gap, plain_gap});
    struct Element {
        double start;
        double length;
    };
    std::vector<Element> elements;
    double t = 0;
    bool any_character = false;
    bool word_ended = false;
    for (const QChar character : text) {
        if (character.isSpace()) {
            word_ended = any_character;
            continue;
        }
        const auto code = training_morse::code_for(QString(character));
        if (!code)
            continue; // not in the table: no tone and no gap of its own
        if (any_character)
            t += word_ended ? gaps.word_gap : gaps.character_gap;
        word_ended = false;
        for (int i = 0; i < code->size(); ++i) {
            if (i > 0)
                t += u;
            const double d = code->at(i) == QLatin1Char('.') ? u : u * 3;
            elements.push_back({t, d});
            t += d;
        }
        any_character = true;
    }
    SpacedSound sound;
    if (!any_character)
        return sound;
    sound.seconds = t + (word_ended ? gaps.word_gap : gaps.character_gap);
    sound.samples.assign(std::max(sample_at(sound.seconds), sample_at(t) + 1), 0);
    for (const Element& element : elements) {
        const auto tone = synthesize_tone(settings.frequency, element.length, settings.volume);
        if (!tone)
            continue;
        const std::size_t at = sample_at(element.start);
        const std::size_t room = sound.samples.size() - std::min(at, sound.samples.size());
        std::copy_n(tone->begin(), std::min(room, tone->size()), sound.samples.begin() + at);
    }
    return sound;
}
