// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_random.h"
#include "band/fading_process.h"
#include "band/station.h"
#include "band/station_timing.h"

#include <cstdint>
#include <optional>
#include <vector>

// One station's tone on the sample clock. Each element is a sine started
// afresh at its first sample and made exactly as synthesize_tone makes it
// (audio/tone.h: the phase turned from sample to sample and taken afresh
// from sin/cos every 64 samples, each sample truncated to a whole step), so
// that a station without soft edges or fading sounds as the trainer always
// has; soft edges and the station's fading multiply it on the way.
class StationSignal {
  public:
    struct Element {
        std::int64_t start = 0;  // sample
        std::int64_t length = 0; // samples: the key down for `seconds`, truncated
        double seconds = 0;
    };

    // `timed`: the elements in seconds as StationTiming keyed them; `amplitude` the
    // station's peak as a fraction of full scale.
    StationSignal(const Station& station, const std::vector<StationTiming::Element>& timed,
                  double amplitude, int sample_rate, std::uint64_t seed, std::uint64_t stream);

    const std::vector<Element>& elements() const { return keyed; }

    // Adds the station's samples `from` to `from + count` into samples[0..count).
    void add(double* samples, std::int64_t from, int count);

  private:
    void start_element(const Element& element);
    double envelope(std::int64_t i, std::int64_t n) const;

    std::vector<Element> keyed;
    std::size_t current = 0;
    double two_pi_f;
    double scale;
    bool shaped;
    // The rise of a soft edge, one value a sample; the fall is its mirror.
    std::vector<double> ramp;
    std::optional<FadingProcess> qsb;
    std::optional<FadingProcess> flutter;

    // The oscillator of the element that sounds.
    double step_cos = 1;
    double step_sin = 0;
    double sin_phase = 0;
    double cos_phase = 1;
};
