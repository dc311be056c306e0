// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/sound_source.h"
#include "band/band_pass_filter.h"
#include "band/band_random.h"
#include "band/qrn_source.h"
#include "band/scene.h"
#include "band/station_signal.h"

#include <optional>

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
    struct Element {
        std::int64_t start;
        std::int64_t length;
    };
    const std::vector<Element>& wanted_elements() const;

  private:
    // Samples are mixed in double precision, this many at a time, in a
    // buffer made once.
    static constexpr int BLOCK = 512;

    std::int64_t total = 0;
    std::int64_t rendered = 0;
    std::vector<Element> wanted;
    std::vector<StationSignal> stations;
    // The white noise's standard deviation (0 without noise).
    double noise_sigma = 0;
    BandRandom noise_random;
    std::optional<QrnSource> qrn;
    std::optional<BandPassFilter> filter;
    // The whole mix's factor on its way out, keeping noisy bands from
    // clipping; 1 when there is neither noise nor QRN.
    double gain = 1;
    std::vector<double> block;
};
