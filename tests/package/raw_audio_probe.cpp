// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what SDL's disk audio driver wrote, for the package's end-to-end
// script: one line per sound separated by silence, from a sample index on.
//   raw_audio_probe FILE [FROM_SAMPLE]
//   -> "<start> <length> <peak> <frequency Hz>" per sound
// A missing or short file prints nothing: the script polls until it is
// written.
#include "raw_audio.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: raw_audio_probe FILE [FROM_SAMPLE]\n");
        return 2;
    }
    std::vector<std::int16_t> samples = read_raw_samples(QString::fromLocal8Bit(argv[1]));
    const long from = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (from > 0) {
        const std::size_t skip = std::min(samples.size(), static_cast<std::size_t>(from));
        samples.erase(samples.begin(), samples.begin() + static_cast<long>(skip));
    }
    for (const RawTone& tone : split_tones(samples))
        std::printf("%ld %ld %d %.1f\n", tone.start + from, tone.length, tone.peak,
                    tone.frequency());
    return 0;
}
