// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/fist.h"

#include <cstdint>

// The band around the wanted station, as a conditions preset sets it and the
// conditions dialog edits it. Every value at its default gives the clean sound.
struct BandConditions {
    bool noise = false;          // white noise at snr_db
    double snr_db = 10;          // -15 to +40: the wanted station against the
                                 // noise within 500 Hz around its tone
    double qsb_bandwidth_hz = 0; // 0 (off) or 0.05 to 1: Rayleigh fading
    double flutter_hz = 0;       // 0 (off) or 3 to 30: auroral flutter
    double qrn_per_second = 0;   // 0 (off) to 10: clicks and static crashes
    int qrm_stations = 0;        // 0 to 5 interfering stations
    double filter_width_hz = 0;  // 0 (no receiver filter) or 100 to 3,000
    double filter_centre_hz = 0; // 0: tuned to the wanted station's pitch
    Fist fist;                   // the wanted station's fist
    std::uint64_t seed = 0;      // 0: a fresh seed for each item

    // True when nothing here changes the clean sound (the defaults).
    bool clean() const;
};
