// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/scene.h"

#include "band/band_random.h"

#include <algorithm>
#include <cmath>

namespace {

// Scene::around's own draws (the stations' and the noise's streams are
// numbered by the renderer).
constexpr std::uint64_t AROUND_STREAM = 3;
constexpr int MOST_QRM = 5;

QString random_call(BandRandom& random)
{
    // One or two letters, a digit, one to three letters: K1AB, DL2XYZ.
    const auto letter = [&random] { return QChar(u'A' + random.below(26)); };
    QString call;
    const int prefix = 1 + random.below(2);
    for (int i = 0; i < prefix; ++i)
        call += letter();
    call += QChar(u'0' + random.below(10));
    const int suffix = 1 + random.below(3);
    for (int i = 0; i < suffix; ++i)
        call += letter();
    return call;
}

// What a station calling on a busy band sends: a CQ or a contest's TEST.
QString random_message(BandRandom& random)
{
    const QString call = random_call(random);
    switch (random.below(4)) {
    case 0:
        return QStringLiteral("CQ CQ DE %1 %1 K").arg(call);
    case 1:
        return QStringLiteral("CQ TEST %1 %1 TEST").arg(call);
    case 2:
        return QStringLiteral("TEST %1 %1").arg(call);
    default:
        return QStringLiteral("CQ CQ CQ DE %1 %1 %1 <AR> K").arg(call);
    }
}

} // namespace

Scene Scene::around(const Station& wanted, const BandConditions& conditions, double amplitude,
                    std::uint64_t seed)
{
    Scene scene;
    scene.amplitude = amplitude;
    scene.seed = conditions.seed != 0 ? conditions.seed : seed;
    scene.stations.push_back(wanted);
    if (conditions.clean())
        return scene;

    Station& own = scene.stations.front();
    own.fist = conditions.fist;
    own.qsb_bandwidth_hz = conditions.qsb_bandwidth_hz;
    own.flutter_hz = conditions.flutter_hz;
    scene.noise = conditions.noise;
    scene.snr_db = conditions.snr_db;
    scene.qrn_per_second = conditions.qrn_per_second;
    scene.filter_width_hz = conditions.filter_width_hz;
    scene.filter_centre_hz = conditions.filter_centre_hz;

    BandRandom random(scene.seed, AROUND_STREAM);
    const int interferers = std::clamp(conditions.qrm_stations, 0, MOST_QRM);
    for (int i = 0; i < interferers; ++i) {
        Station qrm;
        qrm.text = random_message(random);
        // Never quite on the wanted station's tone: a zero-beat caller would
        // bury it instead of making it harder to copy.
        const double offset = random.uniform(50.0, 300.0);
        const bool below = random.uniform() < 0.5 && wanted.pitch_hz - offset >= 150;
        qrm.pitch_hz = wanted.pitch_hz + (below ? -offset : offset);
        qrm.wpm = std::round(random.uniform(25.0, 45.0));
        qrm.level_db = wanted.level_db + random.uniform(-6.0, 6.0);
        qrm.start_s = random.uniform(0.0, 2.0);
        // Busy-band callers send from keyers and computers: exact timing.
        qrm.fist = Fist();
        qrm.qsb_bandwidth_hz = conditions.qsb_bandwidth_hz;
        qrm.flutter_hz = conditions.flutter_hz;
        qrm.repeat = true;
        scene.stations.push_back(qrm);
    }
    return scene;
}
