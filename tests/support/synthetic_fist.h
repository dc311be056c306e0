// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <random>
#include <vector>

class AdaptiveDecoder;

// A made-up hand-keying operator: keys text at a speed with their own
// dash/dot ratio, every mark and space stretched or shrunk by a random
// factor in [1 - jitter, 1 + jitter]. Seeded, so every run keys the same.
class SyntheticFist {
  public:
    struct Mark {
        double start;
        double end;
    };

    SyntheticFist(double wpm, double jitter, double dash_ratio, std::uint32_t seed);

    void set_wpm(double new_wpm) { wpm = new_wpm; }

    // Keys `text` (characters of the decoder's table and single spaces)
    // from time `start`, appending to `marks`; returns when the last mark
    // ended. Nothing is added for a character the table lacks.
    double key(const QString& text, double start, std::vector<Mark>& marks);

    // The space after a character, or after a word, at the current speed.
    double letter_space() { return 3 * unit() * stretch(); }
    double word_space() { return 7 * unit() * stretch(); }

    // `characters` characters of A-Z and 0-9 in words of 2 to 6, seeded.
    static QString random_text(int characters, std::uint32_t seed);

    // What the decoder reads from these marks, looking at the silence every
    // `poll` seconds between them as a program would; word spaces become
    // single blanks and unknown codes the table's marker.
    static QString read(AdaptiveDecoder& decoder, const std::vector<Mark>& marks, double poll);

  private:
    double unit() const { return 1.2 / wpm; }
    double stretch();

    double wpm;
    double jitter;
    double ratio;
    std::mt19937 random;
};
