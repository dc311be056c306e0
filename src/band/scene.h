// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_conditions.h"
#include "band/station.h"

#include <cstdint>
#include <vector>

// Stations on a band, as one sound: what SceneRenderer plays.
struct Scene {
    std::vector<Station> stations; // the first is the wanted one
    double amplitude = 0.5;        // the reference level's peak, a fraction of
                                   // full scale (the operator's volume)
    bool noise = false;
    double snr_db = 10; // of a station at level 0 dB (see above)
    double qrn_per_second = 0;
    double filter_width_hz = 0;  // 0: no receiver filter
    double filter_centre_hz = 0; // 0: the first station's pitch
    int sample_rate = 44100;     // the export may ask for another
    std::uint64_t seed = 1;
    // Extra silence after the wanted station's text, seconds.
    double tail_s = 0;

    // The wanted station in these conditions: its fist, QSB and flutter,
    // the noise, QRN, filter, and the QRM stations they ask for (random
    // pitch within +-300 Hz of the wanted one, 25 to 45 WPM, CQ and TEST
    // messages, repeating), all drawn from the conditions' seed (or `seed`
    // when the conditions' is 0).
    static Scene around(const Station& wanted, const BandConditions& conditions, double amplitude,
                        std::uint64_t seed);
};
