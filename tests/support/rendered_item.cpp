// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/rendered_item.h"

#include "band/scene_renderer.h"
#include "training/exercise_sound.h"

// Builds the item's scene and renders it in one call into a buffer sized beforehand from the
// renderer's own length, so no block loop is needed.
Samples render_item(const QString& item, const KeyingSettings& settings,
                    const BandConditions& conditions, std::uint64_t seed)
{
    SceneRenderer renderer(ExerciseSound::scene(item, settings, conditions, seed));
    Samples samples(static_cast<std::size_t>(renderer.length()), 0);
    renderer.render(samples.data(), static_cast<int>(samples.size()));
    return samples;
}
