#include "training/morse_player.h"

#include "audio/audio_output.h"
#include "audio/tone.h"
#include "training/sleeper.h"
#include "training/training_morse.h"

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
