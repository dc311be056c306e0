// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/band_conditions.h"

bool BandConditions::clean() const
{
    // The SNR and the seed only matter once something uses them, and an
    // ideal fist keys exactly whatever its other numbers say.
    return !noise && !(qsb_bandwidth_hz > 0) && !(flutter_hz > 0) && !(qrn_per_second > 0) &&
           qrm_stations <= 0 && !(filter_width_hz > 0) && fist.kind == Fist::Kind::Ideal;
}
