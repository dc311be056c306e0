// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/exercise_sound.h"

#include "band/scene_renderer.h"
#include "common/clock.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_settings.h"
#include "training/conditions_settings.h"
#include "training/farnsworth_spacing.h"
#include "training/training_morse.h"

#include <QRandomGenerator>

Scene ExerciseSound::scene(const QString& item, const KeyingSettings& settings,
                           const BandConditions& conditions, std::uint64_t seed)
{
    const double u = settings.unit_seconds();
    Station wanted;
    // Only what the training table sends: any other character is skipped,
    // with no gap of its own.
    for (const QChar character : item) {
        if (character.isSpace() || training_morse::code_for(QString(character)))
            wanted.text += character;
    }
    wanted.wpm = settings.wpm;
    wanted.pitch_hz = settings.frequency;
    // u + u * 4: the gap after a character as the exercises have always
    // formed it (u after the last element, then 4u).
    const FarnsworthSpacing gaps =
        FarnsworthSpacing::from_speeds(settings.wpm, settings.effective_wpm)
            .value_or(FarnsworthSpacing{u + u * 4, u + u * 4});
    wanted.character_gap_s = gaps.character_gap;
    wanted.word_gap_s = gaps.word_gap;
    // Hard-keyed on a clean band, as the exercises always sounded; with
    // soft edges wherever the band is real.
    wanted.shaped_edges = !conditions.clean();
    return Scene::around(wanted, conditions, settings.volume / 100.0, seed);
}

std::unique_ptr<SoundSource> ExerciseSound::make(const QString& item,
                                                 const KeyingSettings& settings,
                                                 const BandConditions& conditions,
                                                 std::uint64_t seed)
{
    return std::make_unique<SceneRenderer>(scene(item, settings, conditions, seed));
}

std::uint32_t ExerciseSound::play(KeyingEngine& keying, const QString& item,
                                  const KeyingSettings& settings,
                                  const ConditionsSettings& conditions, HeardConditions& heard)
{
    const BandConditions band = conditions.current();
    heard.preset = ConditionsPresets::key(conditions.preset());
    heard.snr_db = band.noise ? std::optional<double>(band.snr_db) : std::nullopt;
    return keying.play_sound_at(
        make(item, settings, band, QRandomGenerator::global()->generate64()), keying.clock().now());
}
