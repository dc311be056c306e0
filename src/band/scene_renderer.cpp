// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/scene_renderer.h"

#include "band/station_timing.h"

#include <algorithm>
#include <cmath>

namespace {

// Each part of a scene draws from a stream of its own (see BandRandom).
constexpr std::uint64_t NOISE_STREAM = 1;
constexpr std::uint64_t QRN_STREAM = 2;

// A station's timing, then its QSB and flutter.
std::uint64_t station_stream(std::size_t index)
{
    return 16 + 4 * static_cast<std::uint64_t>(index);
}

// Full scale of a 16-bit sample.
constexpr double FULL_SCALE = 32767.0;
// With noise or QRN the mix is brought down, if need be, until the
// background is at this share of full scale (RMS): a noise peak then needs
// ten standard deviations to clip, and the loudest crashes only just do.
constexpr double BACKGROUND_CEILING = 0.1;

double from_db(double db)
{
    return std::pow(10.0, db / 20.0);
}

} // namespace

SceneRenderer::SceneRenderer(const Scene& scene)
    : noise_random(scene.seed, NOISE_STREAM), block(BLOCK, 0.0)
{
    const int rate = scene.sample_rate > 0 ? scene.sample_rate : 44100;
    const double reference = scene.amplitude * FULL_SCALE;

    // The wanted station's text, once, sets the scene's length.
    std::vector<std::vector<StationTiming::Element>> timed(scene.stations.size());
    double end_s = 0;
    if (!scene.stations.empty()) {
        const Station& first = scene.stations.front();
        StationTiming timing(first, BandRandom(scene.seed, station_stream(0)));
        end_s = timing.key(std::max(first.start_s, 0.0), timed[0]);
        if (timing.keys_anything())
            end_s += timing.character_gap();
    }
    end_s += std::max(scene.tail_s, 0.0);
    total = static_cast<std::int64_t>(end_s * rate);

    // The others: once, or (the QRM) again and again until the scene ends.
    for (std::size_t i = 1; i < scene.stations.size(); ++i) {
        const Station& station = scene.stations[i];
        StationTiming timing(station, BandRandom(scene.seed, station_stream(i)));
        double t = std::max(station.start_s, 0.0);
        while (t < end_s) {
            const double last = timing.key(t, timed[i]);
            if (!station.repeat || !timing.keys_anything())
                break;
            t = last + timing.gap_before_repeat(last);
        }
    }

    stations.reserve(scene.stations.size());
    for (std::size_t i = 0; i < scene.stations.size(); ++i) {
        const Station& station = scene.stations[i];
        // The amplitude as the trainer's volume gives it, untouched at 0 dB.
        const double amplitude = scene.amplitude * from_db(station.level_db);
        stations.emplace_back(station, timed[i], amplitude, rate, scene.seed,
                              station_stream(i) + 1);
    }
    if (!stations.empty()) {
        wanted.reserve(stations.front().elements().size());
        for (const StationSignal::Element& element : stations.front().elements())
            wanted.push_back({element.start, element.length});
    }

    // SNR = 10 log10(Ps / Pn500): Ps = A^2 / 2, the power of a station at
    // 0 dB while its key is down; Pn500 = sigma^2 x 500 / (rate / 2), the
    // share of white noise that falls within 500 Hz around the tone. The
    // filter comes after, so it leaves the stated SNR as it is.
    if (scene.noise) {
        const double signal_power = reference * reference / 2;
        const double in_500_hz = signal_power / std::pow(10.0, scene.snr_db / 10.0);
        noise_sigma = std::sqrt(in_500_hz * (rate / 2.0) / 500.0);
    }
    if (scene.filter_width_hz > 0) {
        double centre = scene.filter_centre_hz;
        if (!(centre > 0))
            centre = scene.stations.empty() ? Station().pitch_hz : scene.stations.front().pitch_hz;
        filter.emplace(centre, scene.filter_width_hz, rate);
    }
    const bool noisy = scene.noise || scene.qrn_per_second > 0;
    const double background = scene.noise ? noise_sigma : reference / 4;
    if (scene.qrn_per_second > 0)
        qrn.emplace(scene.qrn_per_second, background, rate, BandRandom(scene.seed, QRN_STREAM));
    // The clean sound keeps its samples as they are; a noisy one is scaled
    // as a whole, signals and noise alike, so the SNR holds.
    const double heard = background * (filter ? filter->noise_gain() : 1.0);
    if (noisy && heard > 0)
        gain = std::min(1.0, BACKGROUND_CEILING * FULL_SCALE / heard);
}

void SceneRenderer::render(std::int16_t* mix, int frames)
{
    int done = 0;
    while (done < frames && rendered < total) {
        const int count =
            static_cast<int>(std::min<std::int64_t>({BLOCK, frames - done, total - rendered}));
        double* samples = block.data();
        std::fill_n(samples, count, 0.0);
        for (StationSignal& station : stations)
            station.add(samples, rendered, count);
        if (noise_sigma > 0)
            for (int i = 0; i < count; ++i)
                samples[i] += noise_sigma * noise_random.gaussian();
        if (qrn)
            qrn->add(samples, count);
        if (filter)
            filter->process(samples, count);
        // Without a mix everything above is still made, so that what comes
        // after sounds the same however the blocks fell.
        if (mix != nullptr) {
            std::int16_t* out = mix + done;
            for (int i = 0; i < count; ++i) {
                const double value = std::round(samples[i] * gain) + out[i];
                out[i] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
            }
        }
        rendered += count;
        done += count;
    }
}

bool SceneRenderer::finished() const
{
    return rendered >= total;
}

std::int64_t SceneRenderer::position() const
{
    return rendered;
}

std::int64_t SceneRenderer::length() const
{
    return total;
}

const std::vector<SceneRenderer::Element>& SceneRenderer::wanted_elements() const
{
    return wanted;
}
