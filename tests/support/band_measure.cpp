// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/band_measure.h"

#include <algorithm>
#include <cmath>

// Renders a scene block by block into memory and measures power in the result. measured_snr_db()
// joins the parts: it renders the scene with and without its stations, takes the difference as the
// stations' signal, and compares its key-down power with the noise power around the pitch. That
// works only if both renders draw the same noise, sample for sample.
std::vector<std::int16_t> BandMeasure::render(const Scene& scene, int block)
{
    SceneRenderer renderer(scene);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(renderer.length()), 0);
    std::int64_t at = 0;
    while (!renderer.finished()) {
        // The last block is cut to what is left: 1000 samples in blocks of 300 end with one of
        // 100.
        const int frames = static_cast<int>(std::min<std::int64_t>(block, renderer.length() - at));
        renderer.render(samples.data() + at, frames);
        at += frames;
    }
    return samples;
}

double BandMeasure::band_power(const std::vector<double>& samples, int sample_rate, double low_hz,
                               double high_hz)
{
    // Segments of a tenth of a second put the bins 10 Hz apart. Samples left over after the last
    // whole segment are not used.
    const int n = sample_rate / 10;
    const double bin_hz = static_cast<double>(sample_rate) / n;
    const int first = static_cast<int>(std::ceil(low_hz / bin_hz));
    // The upper edge is left out: 400 to 600 Hz takes bins 40 to 59, so adjoining bands share
    // none.
    const int last = static_cast<int>(std::ceil(high_hz / bin_hz)) - 1;
    std::vector<double> cosines(static_cast<std::size_t>(n));
    std::vector<double> sines(static_cast<std::size_t>(n));
    for (int m = 0; m < n; ++m) {
        cosines[static_cast<std::size_t>(m)] = std::cos(2 * M_PI * m / n);
        sines[static_cast<std::size_t>(m)] = std::sin(2 * M_PI * m / n);
    }
    double total = 0;
    int segments = 0;
    for (std::size_t start = 0; start + static_cast<std::size_t>(n) <= samples.size();
         start += static_cast<std::size_t>(n)) {
        for (int k = first; k <= last; ++k) {
            double re = 0;
            double im = 0;
            for (int i = 0; i < n; ++i) {
                // Angles repeat every n steps, so the remainder finds them in the tables. The
                // product is formed in 64 bits.
                const auto m = static_cast<std::size_t>((static_cast<std::int64_t>(k) * i) % n);
                const double x = samples[start + static_cast<std::size_t>(i)];
                re += x * cosines[m];
                im -= x * sines[m];
            }
            // Parseval: the mean square is the sum of |X_k|^2 / n^2 over all
            // n bins; a real signal's bin -k carries as much as bin k.
            total += 2 * (re * re + im * im) / (static_cast<double>(n) * n);
        }
        ++segments;
    }
    return segments > 0 ? total / segments : 0;
}

// The margin leaves out both ends of each element, where the keying rises and falls. Elements no
// longer than two margins add nothing.
double BandMeasure::key_down_power(const std::vector<double>& samples,
                                   const std::vector<SceneRenderer::Element>& elements,
                                   std::int64_t margin)
{
    double sum = 0;
    std::int64_t count = 0;
    for (const SceneRenderer::Element& element : elements)
        for (std::int64_t i = element.start + margin; i < element.start + element.length - margin;
             ++i) {
            const double x = samples[static_cast<std::size_t>(i)];
            sum += x * x;
            ++count;
        }
    return count > 0 ? sum / static_cast<double>(count) : 0;
}

double BandMeasure::measured_snr_db(const Scene& scene, double noise_half_band_hz, double margin_s)
{
    const std::vector<std::int16_t> heard = render(scene);
    Scene noise_only = scene;
    noise_only.stations.clear();
    // Tuned as the scene was: to its first station's pitch when not by hand.
    if (!(noise_only.filter_centre_hz > 0))
        noise_only.filter_centre_hz = scene.stations.front().pitch_hz;
    // Long enough for the noise's measurement whatever the text's length.
    noise_only.tail_s = std::max(20.0, static_cast<double>(heard.size()) / scene.sample_rate + 1);
    // At least a second longer than the scene's own render, so noise[i] exists for each sample
    // subtracted below.
    const std::vector<std::int16_t> noise = render(noise_only);

    std::vector<double> station(heard.size());
    for (std::size_t i = 0; i < heard.size(); ++i)
        station[i] = static_cast<double>(heard[i]) - noise[i];
    const std::vector<double> noise_alone(noise.begin(), noise.end());

    const std::vector<SceneRenderer::Element> elements = SceneRenderer(scene).wanted_elements();
    const auto margin = static_cast<std::int64_t>(margin_s * scene.sample_rate);
    const double signal = key_down_power(station, elements, margin);
    const double pitch = scene.stations.front().pitch_hz;
    const double in_band = band_power(noise_alone, scene.sample_rate, pitch - noise_half_band_hz,
                                      pitch + noise_half_band_hz);
    // Scales to a 500 Hz bandwidth, taking the noise as flat: a half band of 200 Hz measures 400
    // Hz, so the power is multiplied by 1.25.
    const double in_500_hz = in_band * 500.0 / (2 * noise_half_band_hz);
    return 10 * std::log10(signal / in_500_hz);
}
