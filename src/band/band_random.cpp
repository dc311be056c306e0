// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/band_random.h"

#include <cmath>

namespace {

std::uint64_t splitmix64(std::uint64_t& x)
{
    x += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t rotate_left(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

} // namespace

BandRandom::BandRandom(std::uint64_t seed, std::uint64_t stream)
{
    // The stream is mixed in with an odd constant so that neighbouring
    // streams of one seed start far apart; splitmix64 then spreads the bits
    // (and never leaves xoshiro's state all zero).
    std::uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ULL);
    for (std::uint64_t& word : state)
        word = splitmix64(x);
}

std::uint64_t BandRandom::next()
{
    const std::uint64_t result = rotate_left(state[1] * 5, 7) * 9;
    const std::uint64_t t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = rotate_left(state[3], 45);
    return result;
}

double BandRandom::uniform()
{
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double BandRandom::uniform(double low, double high)
{
    return low + (high - low) * uniform();
}

int BandRandom::below(int count)
{
    return static_cast<int>(uniform() * count);
}

double BandRandom::gaussian()
{
    if (has_spare) {
        has_spare = false;
        return spare;
    }
    // 1 - uniform() lies in (0, 1]: the logarithm stays finite.
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
    const double angle = 2.0 * M_PI * uniform();
    spare = radius * std::sin(angle);
    has_spare = true;
    return radius * std::cos(angle);
}

double BandRandom::exponential()
{
    return -std::log(1.0 - uniform());
}
