// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/band_conditions.h"

#include <QString>

#include <cstdlib>

// The values of BandConditions the conditions dialog sets, by name, so a
// table of cases can name the one it is about: the flags and the fist's kind
// as numbers (false 0, true 1; the kind's index).

inline double band_field(const BandConditions& band, const QString& name)
{
    if (name == "noise")
        return band.noise ? 1 : 0;
    if (name == "snr_db")
        return band.snr_db;
    if (name == "qsb_bandwidth_hz")
        return band.qsb_bandwidth_hz;
    if (name == "flutter_hz")
        return band.flutter_hz;
    if (name == "qrn_per_second")
        return band.qrn_per_second;
    if (name == "qrm_stations")
        return band.qrm_stations;
    if (name == "filter_width_hz")
        return band.filter_width_hz;
    if (name == "fist")
        return static_cast<double>(band.fist.kind);
    if (name == "fist_spread")
        return band.fist.spread;
    if (name == "fist_dah_ratio")
        return band.fist.dah_ratio;
    if (name == "seed")
        return static_cast<double>(band.seed);
    std::abort(); // a misspelt name in a test's table
}

inline void set_band_field(BandConditions& band, const QString& name, double value)
{
    if (name == "noise")
        band.noise = value != 0;
    else if (name == "snr_db")
        band.snr_db = value;
    else if (name == "qsb_bandwidth_hz")
        band.qsb_bandwidth_hz = value;
    else if (name == "flutter_hz")
        band.flutter_hz = value;
    else if (name == "qrn_per_second")
        band.qrn_per_second = value;
    else if (name == "qrm_stations")
        band.qrm_stations = static_cast<int>(value);
    else if (name == "filter_width_hz")
        band.filter_width_hz = value;
    else if (name == "fist")
        band.fist.kind = static_cast<Fist::Kind>(static_cast<int>(value));
    else if (name == "fist_spread")
        band.fist.spread = value;
    else if (name == "fist_dah_ratio")
        band.fist.dah_ratio = value;
    else if (name == "seed")
        band.seed = static_cast<std::uint64_t>(value);
    else
        std::abort();
}
