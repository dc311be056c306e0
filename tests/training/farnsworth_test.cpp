// SPDX-License-Identifier: GPL-3.0-or-later
// Farnsworth spacing: the gaps from the two speeds, and the sound made with them.
#include "app/raw_audio.h"
#include "keying/engine/keying_settings.h"
#include "support/rendered_item.h"
#include "training/farnsworth_spacing.h"

#include <QTest>

#include <cmath>

namespace {

KeyingSettings spaced(int wpm, int effective)
{
    KeyingSettings settings;
    settings.wpm = wpm;
    settings.effective_wpm = effective;
    settings.frequency = 700;
    settings.volume = 50;
    return settings;
}

} // namespace

class FarnsworthTest : public QObject {
    Q_OBJECT
  private slots:
    void spacing_data()
    {
        QTest::addColumn<int>("wpm");
        QTest::addColumn<int>("effective");
        QTest::addColumn<bool>("on");
        QTest::addColumn<double>("character_gap");
        QTest::addColumn<double>("word_gap");
        // ta = (60 c - 37.2 s) / (s c): 25/4 gives 13.512 s, 18/5 gives 9.9333 s.
        QTest::newRow("25 over 4") << 25 << 4 << true << 13.512 * 3 / 19 << 13.512 * 7 / 19;
        QTest::newRow("18 over 5") << 18 << 5 << true << 894.0 / 90 * 3 / 19 << 894.0 / 90 * 7 / 19;
        // (1200 - 706.8) / 380 = 1.29789 s
        QTest::newRow("one below the keying speed") << 20 << 19 << true << 0.20493 << 0.47817;
        QTest::newRow("off") << 20 << 0 << false << 0.0 << 0.0;
        QTest::newRow("equal speeds: ordinary spacing") << 20 << 20 << false << 0.0 << 0.0;
        QTest::newRow("faster than the characters") << 20 << 30 << false << 0.0 << 0.0;
        QTest::newRow("negative stored value") << 20 << -4 << false << 0.0 << 0.0;
    }

    void spacing()
    {
        QFETCH(int, wpm);
        QFETCH(int, effective);
        QFETCH(bool, on);
        QFETCH(double, character_gap);
        QFETCH(double, word_gap);
        const auto gaps = FarnsworthSpacing::from_speeds(wpm, effective);
        QCOMPARE(gaps.has_value(), on);
        if (!on)
            return;
        QVERIFY2(std::fabs(gaps->character_gap - character_gap) < 1e-3,
                 qPrintable(QString::number(gaps->character_gap)));
        QVERIFY2(std::fabs(gaps->word_gap - word_gap) < 1e-3,
                 qPrintable(QString::number(gaps->word_gap)));
        // PARIS, with its 31 units inside characters, 4 character gaps and a
        // word gap, takes exactly one word at the effective speed.
        const double paris = 31 * 1.2 / wpm + 4 * gaps->character_gap + gaps->word_gap;
        QVERIFY(std::fabs(paris - 60.0 / effective) < 1e-9);
    }

    void spaced_sound_lengths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tones");
        // In units of the character gap c, the word gap w and the unit u.
        QTest::addColumn<double>("units");
        QTest::addColumn<double>("character_gaps");
        QTest::addColumn<double>("word_gaps");
        QTest::newRow("one E") << "E" << 1 << 1.0 << 1.0 << 0.0;
        QTest::newRow("two characters") << "EE" << 2 << 2.0 << 2.0 << 0.0;
        QTest::newRow("two words") << "E E" << 2 << 2.0 << 1.0 << 1.0;
        // The sound ends with the gap after its last character.
        QTest::newRow("trailing space") << "E " << 1 << 1.0 << 1.0 << 0.0;
        QTest::newRow("spaces run together") << "E   E" << 2 << 2.0 << 1.0 << 1.0;
        QTest::newRow("leading space adds nothing") << " E" << 1 << 1.0 << 1.0 << 0.0;
        QTest::newRow("unknown character skipped") << "E#E" << 2 << 2.0 << 2.0 << 0.0;
        QTest::newRow("lower case") << "e" << 1 << 1.0 << 1.0 << 0.0;
        // T: a dash of 3 units; A: dot, gap, dash = 5 units.
        QTest::newRow("dash and gaps inside a character") << "TA" << 3 << 8.0 << 2.0 << 0.0;
        QTest::newRow("nothing to play") << " #" << 0 << 0.0 << 0.0 << 0.0;
    }

    void spaced_sound_lengths()
    {
        QFETCH(QString, text);
        QFETCH(int, tones);
        QFETCH(double, units);
        QFETCH(double, character_gaps);
        QFETCH(double, word_gaps);
        const KeyingSettings settings = spaced(25, 4);
        const auto gaps = FarnsworthSpacing::from_speeds(25, 4);
        const Samples sound = render_item(text, settings);
        const double expected = units * settings.unit_seconds() +
                                character_gaps * gaps->character_gap + word_gaps * gaps->word_gap;
        QVERIFY2(std::abs(double(sound.size()) - expected * 44100) <= 1,
                 qPrintable(QString::number(double(sound.size()) / 44100)));
        QCOMPARE(static_cast<int>(split_tones(sound).size()), tones);
    }

    // Ten PARIS at 25 characters and 4 words per minute: ten words in 150 s,
    // with every dot 48 ms and every gap where the spacing puts it, in samples.
    void paris_at_25_over_4()
    {
        const auto gaps = FarnsworthSpacing::from_speeds(25, 4);
        QString text;
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("PARIS ");
        const Samples sound = render_item(text, spaced(25, 4));
        // Ten words of 15 s, the last ending with a character gap.
        const double seconds = 150.0 - gaps->word_gap + gaps->character_gap;
        QVERIFY(std::abs(double(sound.size()) - seconds * 44100) <= 1);
        const auto tones = split_tones(sound);
        QCOMPARE(static_cast<int>(tones.size()), 140);
        int dots = 0;
        for (const RawTone& tone : tones) {
            QVERIFY(tone.length == 2116 || tone.length == 6350); // 48 ms, 144 ms truncated
            dots += tone.length == 2116 ? 1 : 0;
        }
        QCOMPARE(dots, 100);
        // The first tone of each word starts 15 s after the one before.
        for (int word = 1; word < 10; ++word) {
            const long step = tones[static_cast<std::size_t>(word * 14)].start -
                              tones[static_cast<std::size_t>((word - 1) * 14)].start;
            QVERIFY2(std::abs(step - 15 * 44100) <= 1, qPrintable(QString::number(step)));
        }
    }
};

QTEST_GUILESS_MAIN(FarnsworthTest)
#include "farnsworth_test.moc"
