// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/sound_source.h"
#include "band/scene.h"
// Plays a scene on the sample clock, deterministically from its seed: the
// same scene gives the same samples. Everything is made in the constructor.
class SceneRenderer final : public SoundSource {
  public:
    explicit SceneRenderer(const Scene& scene);
    void render(std::int16_t* mix, int frames) override;
    bool finished() const override;
    // Samples rendered so far.
    std::int64_t position() const;
    // Samples from the start to the end of the wanted station's text plus
    // the gap after its last character (character_gap_s, or the speeds'
    // character gap) plus tail_s.
    std::int64_t length() const;
    // When each element of the wanted station starts and how long it lasts,
    // in samples (for tests and for the decoder-side drills).
    struct Element { std::int64_t start; std::int64_t length; };
    const std::vector<Element>& wanted_elements() const;
};
