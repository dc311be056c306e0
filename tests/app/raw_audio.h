// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading back what SDL's disk audio driver wrote: signed 16-bit mono samples
// at 44,100 Hz, split into the tones separated by silence.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

struct RawTone {
    long start = 0;  // sample index of the first sample
    long length = 0; // in samples
    int peak = 0;
    int rising_crossings = 0;
    double frequency() const { return rising_crossings * 44100.0 / length; }
};

inline std::vector<std::int16_t> read_raw_samples(const QString& path)
{
    QFile file(path);
    std::vector<std::int16_t> samples;
    if (!file.open(QIODevice::ReadOnly))
        return samples;
    const QByteArray bytes = file.readAll();
    samples.resize(static_cast<std::size_t>(bytes.size()) / 2);
    // An empty vector's data() may be null, which memcpy must never be given.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Tones are runs of sound separated by at least min_silence zero samples.
// A tone starts at a zero crossing, so its first sample is 0: the run is taken
// from the sample before the first non-zero one.
inline std::vector<RawTone> split_tones(const std::vector<std::int16_t>& samples,
                                        long min_silence = 200)
{
    std::vector<RawTone> tones;
    long i = 0;
    const long n = static_cast<long>(samples.size());
    while (i < n) {
        while (i < n && samples[static_cast<std::size_t>(i)] == 0)
            ++i;
        if (i >= n)
            break;
        RawTone tone;
        tone.start = i > 0 ? i - 1 : 0;
        long last = i, zeros = 0;
        for (; i < n && zeros < min_silence; ++i) {
            const int s = samples[static_cast<std::size_t>(i)];
            if (samples[static_cast<std::size_t>(i - 1)] < 0 && s >= 0)
                ++tone.rising_crossings;
            if (s == 0) {
                ++zeros;
                continue;
            }
            zeros = 0;
            last = i;
            tone.peak = std::max(tone.peak, std::abs(s));
        }
        tone.length = last + 1 - tone.start;
        tones.push_back(tone);
    }
    return tones;
}
