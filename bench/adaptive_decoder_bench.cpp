// SPDX-License-Identifier: GPL-3.0-or-later
// The adaptive decoder against made-up hand-keying operators (seeded, so every
// run prints the same figures):
//  - character error rate per speed x timing jitter x dash/dot ratio;
//  - after a change from 15 to 30 WPM (and back) mid-text, how many
//    characters pass before the decoding is right again;
//  - after a long pause, the errors and the estimated speed.
// The dial starts at 20 WPM throughout; --characters N sets the text length
// of each cell (default 3000).
#include "keying/reading/adaptive_decoder.h"
#include "support/synthetic_fist.h"
#include "support/text_comparison.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {
constexpr double DIAL_WPM = 20.0;
constexpr double POLL = 0.01;

void error_rates(int characters)
{
    std::printf("Character error rate (%d characters per cell, dial at %.0f WPM)\n", characters,
                DIAL_WPM);
    std::printf("%6s %7s %8s %8s %8s\n", "WPM", "jitter", "ratio 2.5", "3.0", "3.5");
    std::uint32_t seed = 1;
    for (double wpm : {10.0, 15.0, 25.0, 35.0})
        for (double jitter : {0.0, 0.15, 0.30}) {
            std::printf("%6.0f %6.0f%%", wpm, jitter * 100);
            for (double ratio : {2.5, 3.0, 3.5}) {
                const QString text = SyntheticFist::random_text(characters, seed);
                SyntheticFist fist(wpm, jitter, ratio, seed++);
                std::vector<SyntheticFist::Mark> marks;
                fist.key(text, 1.0, marks);
                AdaptiveDecoder decoder(DIAL_WPM);
                const QString decoded = SyntheticFist::read(decoder, marks, POLL);
                std::printf(" %8.3f%%", 100.0 * TextComparison(text, decoded).error_rate());
            }
            std::printf("\n");
        }
}

// Characters keyed after the change until the last wrong one, over seeds.
void speed_change(double from, double to)
{
    const int before = 60;
    const int after = 60;
    const int seeds = 50;
    std::printf("\nSpeed change %.0f -> %.0f WPM after %d characters (%d seeds, ratio 3)\n", from,
                to, before, seeds);
    std::printf("%7s %22s %22s\n", "jitter", "chars to correct: mean", "max");
    for (double jitter : {0.0, 0.15, 0.30}) {
        int sum = 0;
        int worst = 0;
        for (int s = 0; s < seeds; ++s) {
            const QString first = SyntheticFist::random_text(before, 1000 + s);
            const QString second = SyntheticFist::random_text(after, 2000 + s);
            SyntheticFist fist(from, jitter, 3.0, 3000 + s);
            std::vector<SyntheticFist::Mark> marks;
            double t = fist.key(first, 1.0, marks);
            fist.set_wpm(to);
            fist.key(second, t + fist.word_space(), marks);
            AdaptiveDecoder decoder(from);
            const QString sent = first + QLatin1Char(' ') + second;
            const TextComparison comparison(sent, SyntheticFist::read(decoder, marks, POLL));
            const int change = int(first.size()) + 1;
            const int count = std::max(0, comparison.last_wrong() - change + 1);
            sum += count;
            worst = std::max(worst, count);
        }
        std::printf("%6.0f%% %22.2f %22d\n", jitter * 100, double(sum) / seeds, worst);
    }
}

void long_pauses()
{
    std::printf("\nLong pause at 25 WPM, jitter 30%%, ratio 3 (errors in the 100 characters after "
                "it; speed estimated before and after)\n");
    std::printf("%8s %8s %10s %10s\n", "pause s", "errors", "WPM before", "WPM after");
    for (double pause : {5.0, 30.0, 120.0, 600.0}) {
        const QString first = SyntheticFist::random_text(100, 77);
        const QString second = SyntheticFist::random_text(100, 78);
        SyntheticFist fist(25, 0.30, 3.0, 79);
        std::vector<SyntheticFist::Mark> before;
        const double t = fist.key(first, 1.0, before);
        std::vector<SyntheticFist::Mark> after;
        fist.key(second, t + pause, after);
        AdaptiveDecoder decoder(DIAL_WPM);
        SyntheticFist::read(decoder, before, POLL);
        const double wpm_before = decoder.wpm();
        const QString decoded = SyntheticFist::read(decoder, after, POLL);
        std::printf("%8.0f %8d %10.1f %10.1f\n", pause, TextComparison(second, decoded).errors(),
                    wpm_before, decoder.wpm());
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--characters")));
    const int characters = at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : 3000;
    error_rates(std::max(10, characters));
    speed_change(15, 30);
    speed_change(30, 15);
    long_pauses();
    return 0;
}
