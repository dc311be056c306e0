// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/scene.h"
#include "band/scene_renderer.h"

#include <cstdint>
#include <vector>

// Figures read back from a band's sound with nothing of the renderer's
// arithmetic: the power within a band of frequencies from a DFT of our own,
// the power of a station's tone while its key is down, and from them the
// SNR a listener would measure. Shared by the band's tests and benchmark.
class BandMeasure {
  public:
    // The whole scene, rendered in blocks of `block` frames.
    static std::vector<std::int16_t> render(const Scene& scene, int block = 256);

    // Mean power per sample within [low_hz, high_hz): a periodogram of
    // back-to-back 0.1 s segments (10 Hz bins, rectangular window: white
    // noise has no leakage to fear), the bins in the band summed with their
    // negative-frequency twins, averaged over the segments.
    static double band_power(const std::vector<double>& samples, int sample_rate, double low_hz,
                             double high_hz);

    // Mean square over the key-down stretches, `margin` samples in from
    // each end of every element (clear of the soft edges and the filter's
    // ringing).
    static double key_down_power(const std::vector<double>& samples,
                                 const std::vector<SceneRenderer::Element>& elements,
                                 std::int64_t margin);

    // The SNR of the scene's first station as heard, in dB: the station's
    // part is the scene less the same scene without stations (the noise
    // comes from a stream of its own, so it is the same in both, and the
    // mix's output gain is the same); the noise is measured within
    // +-noise_half_band_hz of the tone and brought to 500 Hz.
    static double measured_snr_db(const Scene& scene, double noise_half_band_hz = 250,
                                  double margin_s = 0.015);
};
