// SPDX-License-Identifier: GPL-3.0-or-later
// Fists read back from the elements a station keys: the dash-to-dot ratio
// and the spread they were given, a bug's exact dots, the drift's slow
// wander, and the typical fists' differences.
#include "band/scene.h"
#include "band/scene_renderer.h"
#include "common/morse_table.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr int RATE = 44100;

struct Spread {
    double mean = 0;
    double deviation = 0;
};

Spread spread_of(const std::vector<double>& values)
{
    Spread s;
    for (const double v : values)
        s.mean += v;
    s.mean /= static_cast<double>(values.size());
    for (const double v : values)
        s.deviation += (v - s.mean) * (v - s.mean);
    s.deviation = std::sqrt(s.deviation / static_cast<double>(values.size()));
    return s;
}

// Marks of a text, in order: true for a dash.
std::vector<bool> dashes_of(const QString& text)
{
    std::vector<bool> dashes;
    for (const QChar character : text)
        if (const auto code = MorseTable::code_for(QString(character), MorseTable::Subset::All))
            for (const QChar symbol : *code)
                dashes.push_back(symbol == QLatin1Char('-'));
    return dashes;
}

QString long_text(int repeats)
{
    QString text;
    for (int i = 0; i < repeats; ++i)
        text += QStringLiteral("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ");
    return text;
}

SceneRenderer keyed(const QString& text, const Fist& fist, double wpm = 20)
{
    Station station;
    station.text = text;
    station.wpm = wpm;
    station.fist = fist;
    Scene scene;
    scene.stations = {station};
    scene.seed = 3;
    return SceneRenderer(scene);
}

Fist fist_of(Fist::Kind kind, double spread, double ratio, double drift = 0)
{
    Fist fist;
    fist.kind = kind;
    fist.spread = spread;
    fist.dah_ratio = ratio;
    fist.drift = drift;
    return fist;
}

Fist steady(Fist fist)
{
    fist.drift = 0;
    return fist;
}

} // namespace

Q_DECLARE_METATYPE(Fist)

class FistTest : public QObject {
    Q_OBJECT
  private slots:
    void marks_follow_the_fist_data()
    {
        QTest::addColumn<Fist>("fist");
        QTest::newRow("hand, even") << fist_of(Fist::Kind::Hand, 0.05, 3.0);
        QTest::newRow("hand, rough, long dashes") << fist_of(Fist::Kind::Hand, 0.25, 3.8);
        QTest::newRow("hand, short dashes") << fist_of(Fist::Kind::Hand, 0.1, 2.6);
        QTest::newRow("bug") << fist_of(Fist::Kind::Bug, 0.15, 3.5);
        QTest::newRow("straight key") << fist_of(Fist::Kind::StraightKey, 0.12, 3.2);
        // Their drift left out: it stretches a dash by more than a dot and
        // would blur the spread (the drift is measured on its own below).
        QTest::newRow("typical hand") << steady(Fist::typical(Fist::Kind::Hand));
        QTest::newRow("typical bug") << steady(Fist::typical(Fist::Kind::Bug));
        QTest::newRow("typical straight key") << steady(Fist::typical(Fist::Kind::StraightKey));
    }
    void marks_follow_the_fist()
    {
        QFETCH(Fist, fist);
        const QString text = long_text(12);
        const SceneRenderer renderer = keyed(text, fist);
        const std::vector<bool> dashes = dashes_of(text);
        const auto& elements = renderer.wanted_elements();
        QCOMPARE(elements.size(), dashes.size());

        const double unit = 1.2 / 20 * RATE;
        std::vector<double> dots;
        std::vector<double> dahs;
        for (std::size_t i = 0; i < elements.size(); ++i)
            (dashes[i] ? dahs : dots).push_back(static_cast<double>(elements[i].length) / unit);
        const Spread dot = spread_of(dots);
        const Spread dah = spread_of(dahs);
        const QString figures = QStringLiteral("dot %1 +- %2, dash %3 +- %4 units")
                                    .arg(dot.mean)
                                    .arg(dot.deviation)
                                    .arg(dah.mean)
                                    .arg(dah.deviation);
        QVERIFY2(std::abs(dah.mean / dot.mean / fist.dah_ratio - 1) < 0.05, qPrintable(figures));
        // A straight key's marks are weighted, which scales their spread too.
        const double weight = fist.kind == Fist::Kind::StraightKey ? 1.15 : 1.0;
        const double slack = 0.2;
        QVERIFY2(std::abs(dah.deviation / (fist.spread * weight) - 1) < slack, qPrintable(figures));
        if (fist.kind == Fist::Kind::Bug) {
            // The pendulum: every dot the same, every gap inside a run of
            // dots one unit (give or take the sample a start falls on).
            QCOMPARE(*std::min_element(dots.begin(), dots.end()),
                     *std::max_element(dots.begin(), dots.end()));
            const auto first_dot = std::find(dashes.begin(), dashes.end(), false) - dashes.begin();
            QCOMPARE(elements[static_cast<std::size_t>(first_dot)].length,
                     static_cast<std::int64_t>(unit));
            int runs = 0;
            for (std::size_t i = 1; i < elements.size(); ++i) {
                const std::int64_t gap =
                    elements[i].start - elements[i - 1].start - elements[i - 1].length;
                if (!dashes[i] && !dashes[i - 1] && gap < 2 * unit) {
                    QVERIFY(std::abs(static_cast<double>(gap) - unit) <= 1);
                    ++runs;
                }
            }
            QVERIFY(runs > 100);
        } else {
            QVERIFY2(std::abs(dot.deviation / (fist.spread * weight) - 1) < slack,
                     qPrintable(figures));
        }
    }

    // The drift moves the speed by its share over tens of seconds, never
    // from one dot to the next.
    void drift_is_slow_and_as_wide_as_asked()
    {
        const QString text = QString(600, QLatin1Char('E')); // 600 dots, 2 minutes at 20 WPM
        const SceneRenderer renderer = keyed(text, fist_of(Fist::Kind::Hand, 0, 3, 0.2));
        const auto& elements = renderer.wanted_elements();
        double shortest = 1e9;
        double longest = 0;
        double largest_step = 0;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const auto length = static_cast<double>(elements[i].length);
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
            if (i > 0)
                largest_step =
                    std::max(largest_step,
                             std::abs(length / static_cast<double>(elements[i - 1].length) - 1));
        }
        QVERIFY2(longest / shortest > 1.2, qPrintable(QString::number(longest / shortest)));
        QVERIFY2(longest / shortest < 1.6, qPrintable(QString::number(longest / shortest)));
        QVERIFY2(largest_step < 0.015, qPrintable(QString::number(largest_step)));
    }

    // An ideal fist keys the standard word exactly: PARIS is 43 units.
    void ideal_fist_ignores_the_numbers()
    {
        Fist odd = fist_of(Fist::Kind::Ideal, 0.4, 4.0, 0.2);
        odd.letter_spacing = 2;
        const SceneRenderer renderer = keyed(QStringLiteral("PARIS"), odd);
        const auto& elements = renderer.wanted_elements();
        const double unit = 1.2 / 20 * RATE;
        const double span = static_cast<double>(elements.back().start + elements.back().length -
                                                elements.front().start);
        QVERIFY(std::abs(span - 43 * unit) <= 1);
    }

    // The fists' spacing factors stretch the gaps between letters and words.
    void spacing_factors_stretch_the_gaps()
    {
        Fist fist = fist_of(Fist::Kind::Hand, 0.05, 3);
        fist.letter_spacing = 1.5;
        fist.word_spacing = 2;
        const SceneRenderer renderer = keyed(long_text(6), fist);
        const auto& elements = renderer.wanted_elements();
        const double unit = 1.2 / 20 * RATE;
        std::vector<double> letters;
        std::vector<double> words;
        for (std::size_t i = 1; i < elements.size(); ++i) {
            const double gap = static_cast<double>(elements[i].start - elements[i - 1].start -
                                                   elements[i - 1].length) /
                               unit;
            if (gap > 10)
                words.push_back(gap);
            else if (gap > 3)
                letters.push_back(gap);
        }
        QVERIFY(std::abs(spread_of(letters).mean - 4.5) < 0.2);
        QVERIFY(std::abs(spread_of(words).mean - 14) < 0.3);
    }
};

QTEST_GUILESS_MAIN(FistTest)
#include "fist_test.moc"
