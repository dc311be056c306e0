// SPDX-License-Identifier: GPL-3.0-or-later
// The adaptive decoder against made-up hand-keying operators with seeded
// timing: error rates over speed, jitter and dash/dot ratio, a change of
// speed mid-text, long pauses, the lock to the dial, and when silence closes
// a character and a word.
#include "keying/reading/adaptive_decoder.h"
#include "support/synthetic_fist.h"
#include "support/text_comparison.h"

#include <QTest>

namespace {
// The lock_to_dial rows are derived from this value: 25 % either side of 20 gives their 15 and 25,
// so the dial and those rows must change together.
constexpr double DIAL_WPM = 20.0;
constexpr double POLL = 0.01;
// Long enough that the strictest limit in error_rate still stands for a few characters: 600 *
// 0.005 = 3.
constexpr int CHARACTERS = 600;

// Keys the text from 1.0 s on into a fresh list of marks. The decoder and the fist come by
// reference, so a second call with the same pair starts from the state the first one left;
// lock_to_dial relies on that.
QString read_text(AdaptiveDecoder& decoder, SyntheticFist& fist, const QString& text)
{
    std::vector<SyntheticFist::Mark> marks;
    fist.key(text, 1.0, marks);
    return SyntheticFist::read(decoder, marks, POLL);
}
} // namespace

// Qt Test runs each private slot as a test and calls it once per row of the slot with the same
// name plus _data. Each call builds its own decoder and fist, so no estimate leaks from one row to
// the next.
class AdaptiveDecoderTest : public QObject {
    Q_OBJECT
  private slots:
    void error_rate_data()
    {
        QTest::addColumn<double>("wpm");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("limit");
        // 4 speeds, 3 jitters and 3 ratios make 36 rows.
        for (double wpm : {10.0, 15.0, 25.0, 35.0})
            for (double jitter : {0.0, 0.15, 0.30})
                for (double ratio : {2.5, 3.0, 3.5}) {
                    const QString row = QStringLiteral("%1 WPM, jitter %2 %, ratio %3")
                                            .arg(wpm)
                                            .arg(jitter * 100)
                                            .arg(ratio);
                    // Only the 30 % jitter rows get the wider 2 % limit; 0 and 15 % must stay
                    // within 0.5 %.
                    QTest::newRow(qPrintable(row))
                        << wpm << jitter << ratio << (jitter > 0.2 ? 0.02 : 0.005);
                }
    }
    void error_rate()
    {
        QFETCH(double, wpm);
        QFETCH(double, jitter);
        QFETCH(double, ratio);
        QFETCH(double, limit);
        // Makes every row repeatable with a text and timing of its own: 25 WPM, jitter 0.15 and
        // ratio 2.5 give 25000 + 15 + 25 = 25040. The jitter and ratio parts add up to a different
        // sum for each pair, so no two rows share a seed.
        const auto seed = std::uint32_t(wpm * 1000 + jitter * 100 + ratio * 10);
        const QString text = SyntheticFist::random_text(CHARACTERS, seed);
        SyntheticFist fist(wpm, jitter, ratio, seed);
        // Starts at the dial, not at the row's speed, so errors made while the decoder adapts
        // count against the limit too.
        AdaptiveDecoder decoder(DIAL_WPM);
        const QString decoded = read_text(decoder, fist, text);
        const TextComparison comparison(text, decoded);
        QVERIFY2(comparison.error_rate() <= limit,
                 qPrintable(QStringLiteral("%1 errors in %2 characters:\n%3\n%4")
                                .arg(comparison.errors())
                                .arg(text.size())
                                .arg(text, decoded)));
    }

    // From the fifth character after the change on, every character is right.
    void speed_change_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("jitter");
        for (double jitter : {0.0, 0.15, 0.30}) {
            QTest::newRow(qPrintable(QStringLiteral("15 -> 30 WPM, jitter %1 %").arg(jitter * 100)))
                << 15.0 << 30.0 << jitter;
            QTest::newRow(qPrintable(QStringLiteral("30 -> 15 WPM, jitter %1 %").arg(jitter * 100)))
                << 30.0 << 15.0 << jitter;
        }
    }
    void speed_change()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, jitter);
        // Offsets of 100 and 200 with seeds 1 to 12 keep the two halves from ever sharing a text
        // seed.
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            const QString first = SyntheticFist::random_text(60, 100 + seed);
            const QString second = SyntheticFist::random_text(60, 200 + seed);
            SyntheticFist fist(from, jitter, 3.0, seed);
            std::vector<SyntheticFist::Mark> marks;
            const double end = fist.key(first, 1.0, marks);
            fist.set_wpm(to);
            // Appended to the same marks, one word space after the first text ends, so the decoder
            // meets the change in mid-stream. That gap is the space put between the halves in
            // sent.
            fist.key(second, end + fist.word_space(), marks);
            // Already at the old speed, so what is measured is the reaction to the change and not
            // a search from the dial.
            AdaptiveDecoder decoder(from);
            const QString sent = first + QLatin1Char(' ') + second;
            const QString decoded = SyntheticFist::read(decoder, marks, POLL);
            const TextComparison comparison(sent, decoded);
            // Index in sent of the second half's first character: with 60 characters before it,
            // the space is at 60 and the change at 61.
            const int change = int(first.size()) + 1;
            QVERIFY2(comparison.last_wrong() < change + 5,
                     qPrintable(QStringLiteral("seed %1, last wrong at %2 (change at %3):\n%4\n%5")
                                    .arg(seed)
                                    .arg(comparison.last_wrong())
                                    .arg(change)
                                    .arg(sent, decoded)));
            // For 15 -> 30 this asks for 25.5 to 34.5 WPM, which the old speed cannot meet.
            QVERIFY(qAbs(decoder.wpm() - to) < 0.15 * to);
        }
    }

    // A pause says nothing about the speed: the estimate stays, and keying
    // at the same speed afterwards is read right from its first character.
    void long_pause_data()
    {
        QTest::addColumn<double>("pause");
        QTest::newRow("30 s") << 30.0;
        QTest::newRow("10 min") << 600.0;
        QTest::newRow("3 h") << 10800.0;
    }
    void long_pause()
    {
        QFETCH(double, pause);
        SyntheticFist fist(25, 0.30, 3.0, 7);
        std::vector<SyntheticFist::Mark> before;
        const double end = fist.key(SyntheticFist::random_text(80, 8), 1.0, before);
        AdaptiveDecoder decoder(DIAL_WPM);
        SyntheticFist::read(decoder, before, POLL);
        const double wpm_before = decoder.wpm();
        // 21.25 to 28.75 WPM leaves out the dial's 20, so the decoder must have learnt the speed
        // before the pause is tried.
        QVERIFY(qAbs(wpm_before - 25) < 0.15 * 25);
        const QString second = SyntheticFist::random_text(80, 9);
        std::vector<SyntheticFist::Mark> after;
        fist.key(second, end + pause, after);
        // Reported halfway through the pause, before any later mark, so the estimate is checked on
        // silence alone.
        decoder.silence(end + pause / 2);
        QCOMPARE(decoder.wpm(), wpm_before);
        const QString decoded = SyntheticFist::read(decoder, after, POLL);
        QCOMPARE(decoded, second);
        QVERIFY(qAbs(decoder.wpm() - 25) < 0.15 * 25);
    }

    // Locked, the estimate stays within 25 % of the dial whatever is keyed;
    // within that span it still follows the operator.
    void lock_to_dial_data()
    {
        QTest::addColumn<double>("fist_wpm");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        // At 40 and 10 WPM the fist is outside the lock's span and only the span is checked; the
        // last two rows ask for the fist's speed within 2 WPM.
        QTest::newRow("twice the dial") << 40.0 << 15.0 << 25.0;
        QTest::newRow("half the dial") << 10.0 << 15.0 << 25.0;
        QTest::newRow("just above the dial") << 23.0 << 21.0 << 25.0;
        QTest::newRow("just below the dial") << 17.0 << 15.0 << 19.0;
    }
    void lock_to_dial()
    {
        QFETCH(double, fist_wpm);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        AdaptiveDecoder decoder(DIAL_WPM);
        decoder.lock_to(DIAL_WPM);
        SyntheticFist fist(fist_wpm, 0.15, 3.0, 3);
        const QString text = SyntheticFist::random_text(100, 4);
        const QString decoded = read_text(decoder, fist, text);
        // The estimate may sit right on an edge of the span, so rounding is allowed for.
        QVERIFY2(decoder.wpm() >= lowest - 1e-9 && decoder.wpm() <= highest + 1e-9,
                 qPrintable(QString::number(decoder.wpm())));
        // Outside the span the decoder cannot reach the fist's speed, so the text is compared only
        // for 23 and 17 WPM.
        if (fist_wpm > lowest && fist_wpm < highest)
            QCOMPARE(decoded, text);
        // Let free again, it finds the operator's speed.
        decoder.lock_to(std::nullopt);
        // Only the speed it leads to matters here, so the decoded text is dropped. For 40 WPM the
        // result must lie between 34 and 46, beyond what the lock allowed.
        read_text(decoder, fist, text);
        QVERIFY2(qAbs(decoder.wpm() - fist_wpm) < 0.15 * fist_wpm,
                 qPrintable(QString::number(decoder.wpm())));
    }

    // With the operator's spaces known, silence closes the character between
    // an element space and a letter space, and the word once, between a
    // letter space and a word space.
    void silence_closes_character_then_word()
    {
        AdaptiveDecoder decoder(DIAL_WPM);
        SyntheticFist fist(25, 0.0, 3.0, 1);
        std::vector<SyntheticFist::Mark> marks;
        fist.key(QStringLiteral("PARIS PARIS PARIS A"), 1.0, marks);
        // The closing A is two marks, a dot and a dash; they are held back and fed by hand below.
        const std::vector<SyntheticFist::Mark> training(marks.begin(), marks.end() - 2);
        QCOMPARE(SyntheticFist::read(decoder, training, POLL), QStringLiteral("PARIS PARIS PARIS"));
        const double unit = 1.2 / 25;
        // Closes the third PARIS here, so that its word space is not counted in the loop.
        decoder.silence(marks[marks.size() - 3].end + 7.5 * unit); // the word before A
        decoder.mark(marks[marks.size() - 2].start, marks[marks.size() - 2].end);
        decoder.mark(marks.back().start, marks.back().end);
        // If the event never comes, -1 stays and fails the lower bound below.
        double closed = -1;
        double word = -1;
        int words = 0;
        // Steps of 1 ms over 20 units of 48 ms, far past a word space, so a word reported twice
        // would show in the count.
        for (double t = 0; t < 20 * unit; t += 0.001) {
            const AdaptiveDecoder::Output output = decoder.silence(marks.back().end + t);
            if (!output.completed.isEmpty()) {
                // The completed character comes as its dots and dashes, not as a letter; closing
                // after the dot alone would give a different string.
                QCOMPARE(output.completed, QStringLiteral(".-"));
                closed = t;
            }
            if (output.word_space) {
                word = t;
                ++words;
            }
        }
        // At 25 WPM the character must close between 62.4 and 144 ms of silence, and the word
        // between 187.2 and 336 ms.
        QVERIFY2(closed > 1.3 * unit && closed < 3 * unit,
                 qPrintable(QString::number(closed / unit)));
        QVERIFY2(word > 3.9 * unit && word < 7 * unit, qPrintable(QString::number(word / unit)));
        QCOMPARE(words, 1);
    }
};

// Nothing here needs a GUI application. The moc output is included below because the Q_OBJECT
// class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(AdaptiveDecoderTest)
#include "adaptive_decoder_test.moc"
