// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

// The band's random numbers: xoshiro256** seeded through splitmix64, with
// its own uniform and Gaussian draws. The standard library's distributions
// are left alone on purpose: each library draws them its own way, and a
// scene must sound the same, sample for sample, wherever it is rendered.
// Each part of a scene draws from its own stream, so that adding a station
// leaves the noise (and every other station) as it was.
class BandRandom {
  public:
    BandRandom(std::uint64_t seed, std::uint64_t stream);

    std::uint64_t next();
    // Uniform in [0, 1), from the top 53 bits.
    double uniform();
    // Uniform in [low, high).
    double uniform(double low, double high);
    // 0 to count - 1 (count > 0).
    int below(int count);
    // Mean 0, standard deviation 1 (Box-Muller, both values of each pair used).
    double gaussian();
    // Exponentially distributed with mean 1.
    double exponential();

  private:
    std::array<std::uint64_t, 4> state{};
    double spare = 0;
    bool has_spare = false;
};
