// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/station_signal.h"

#include <algorithm>
#include <cmath>

namespace {

// Soft edges rise and fall over 5 ms.
constexpr double EDGE_SECONDS = 0.005;
// The oscillator's phase is taken afresh from sin/cos every this many
// samples of an element, as synthesize_tone does.
constexpr std::int64_t RESYNC = 64;

double raised_cosine(std::int64_t i, std::int64_t length)
{
    return 0.5 -
           0.5 * std::cos(M_PI * (static_cast<double>(i) + 0.5) / static_cast<double>(length));
}

} // namespace

StationSignal::StationSignal(const Station& station,
                             const std::vector<StationTiming::Element>& timed, double amplitude,
                             int sample_rate, std::uint64_t seed, std::uint64_t stream)
    : two_pi_f(2.0 * M_PI * station.pitch_hz), scale(amplitude * 32767.0),
      shaped(station.shaped_edges)
{
    const double rate = sample_rate;
    keyed.reserve(timed.size());
    for (const StationTiming::Element& element : timed) {
        // The same products as synthesize_tone's length and the trainer's
        // placing of a tone, so the samples land where the trainer's do.
        const double exact = rate * element.seconds;
        if (element.start < 0 || !(exact >= 1.0))
            continue;
        keyed.push_back({static_cast<std::int64_t>(element.start * rate),
                         static_cast<std::int64_t>(exact), element.seconds});
    }
    if (shaped) {
        const auto edge = std::max<std::int64_t>(1, std::llround(EDGE_SECONDS * rate));
        ramp.resize(static_cast<std::size_t>(edge));
        for (std::int64_t i = 0; i < edge; ++i)
            ramp[static_cast<std::size_t>(i)] = raised_cosine(i, edge);
    }
    if (station.qsb_bandwidth_hz > 0)
        qsb.emplace(station.qsb_bandwidth_hz, sample_rate, BandRandom(seed, stream));
    if (station.flutter_hz > 0)
        flutter.emplace(station.flutter_hz, sample_rate, BandRandom(seed, stream + 1));
    if (!keyed.empty())
        start_element(keyed.front());
}

void StationSignal::start_element(const Element& element)
{
    const double step = two_pi_f * element.seconds / static_cast<double>(element.length);
    step_cos = std::cos(step);
    step_sin = std::sin(step);
}

double StationSignal::envelope(std::int64_t i, std::int64_t n) const
{
    const auto full = static_cast<std::int64_t>(ramp.size());
    // An element shorter than two edges rises for half of it and falls for
    // the other half.
    const std::int64_t edge = std::min(full, n / 2);
    std::int64_t k = -1;
    if (i < edge)
        k = i;
    else if (i >= n - edge)
        k = n - 1 - i;
    if (k < 0)
        return 1;
    return edge == full ? ramp[static_cast<std::size_t>(k)] : raised_cosine(k, edge);
}

void StationSignal::add(double* samples, std::int64_t from, int count)
{
    const std::int64_t end = from + count;
    while (current < keyed.size()) {
        const Element& element = keyed[current];
        if (element.start >= end)
            return;
        const std::int64_t element_end = element.start + element.length;
        const std::int64_t stop = std::min(end, element_end);
        for (std::int64_t p = std::max(from, element.start); p < stop; ++p) {
            const std::int64_t i = p - element.start;
            if (i % RESYNC == 0) {
                const double t =
                    static_cast<double>(i) * element.seconds / static_cast<double>(element.length);
                sin_phase = std::sin(two_pi_f * t);
                cos_phase = std::cos(two_pi_f * t);
            }
            double value = sin_phase * scale;
            if (shaped)
                value *= envelope(i, element.length);
            if (qsb)
                value *= qsb->gain(p);
            if (flutter)
                value *= flutter->gain(p);
            // Truncated to a whole step as the trainer's 16-bit tones are.
            samples[p - from] += std::trunc(value);
            const double next_sin = sin_phase * step_cos + cos_phase * step_sin;
            cos_phase = cos_phase * step_cos - sin_phase * step_sin;
            sin_phase = next_sin;
        }
        if (stop < element_end)
            return;
        if (++current < keyed.size())
            start_element(keyed[current]);
    }
}
