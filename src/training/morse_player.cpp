// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/morse_player.h"

#include "audio/audio_output.h"
#include "audio/tone.h"
#include "training/sleeper.h"
#include "training/training_morse.h"

#include <algorithm>

void MorsePlayer::play_single_tone(AudioOutput& audio, double duration, int frequency,
                                   double volume)
{
    if (!audio.is_open())
        return;
    auto samples = synthesize_tone(frequency, duration, volume);
    if (samples)
        audio.play_tone(std::move(*samples));
}

void MorsePlayer::play_morse(const QString& text, const PlaybackSettings& settings,
                             AudioOutput& audio, Sleeper& sleeper)
{
    if (settings.spacing) {
        play_spaced(text, settings, audio, sleeper);
        return;
    }
    const double u = settings.unit;
    for (const QChar character : text) {
        const auto code = training_morse::code_for(QString(character));
        if (!code)
            continue; // not in the table: no tone and no gap of its own
        for (const QChar symbol : *code) {
            // u * 3 and u * 4, in that order, are the products the trainer's
            // millisecond truncation is defined on.
            const double d = symbol == QLatin1Char('.') ? u : u * 3;
            play_single_tone(audio, d, settings.frequency, settings.volume);
            sleeper.sleep(d);
            sleeper.sleep(u);
        }
        sleeper.sleep(u * 4);
    }
}

namespace {

// Sample index of a moment of the sound, so lengths add up on the sample clock
// instead of each being rounded on its own.
std::size_t sample_at(double seconds)
{
    return static_cast<std::size_t>(seconds * AudioOutput::SAMPLE_RATE);
}

} // namespace

SpacedSound MorsePlayer::render_spaced(const QString& text, const PlaybackSettings& settings)
{
    const double u = settings.unit;
    const FarnsworthSpacing gaps = settings.spacing.value_or(FarnsworthSpacing{3 * u, 7 * u});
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
            continue;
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
    sound.samples.assign(sample_at(t) + 1, 0);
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

void MorsePlayer::play_spaced(const QString& text, const PlaybackSettings& settings,
                              AudioOutput& audio, Sleeper& sleeper)
{
    SpacedSound sound = render_spaced(text, settings);
    if (sound.seconds <= 0)
        return;
    if (audio.is_open())
        audio.play_tone(std::move(sound.samples));
    sleeper.sleep(sound.seconds);
}
