// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder tab on the keying engine: paddle handling, sidetone, decoding
// into the three displays, the hand-off to the game, and what follows which
// tab is shown.
#include "decoder_fixture.h"

#include "audio/tone.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDial>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <cmath>

namespace {
// Zero crossings from negative to positive: about one per period.
int rising_crossings(const Samples& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0 && samples[i] >= 0) ? 1 : 0;
    return crossings;
}

int peak(const Samples& samples)
{
    int p = 0;
    for (auto s : samples)
        p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}
} // namespace

class DecoderTabTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel")).clear(); }

    void keyed_a_decodes_with_sidetones()
    {
        DecoderFixture f;
        QSignalSpy handed(&f.rig.engine, &KeyingEngine::character_completed);
        f.key(true, false, 0.03); // a dot
        f.run(0.1);
        f.key(false, true, 0.03); // a dash
        QCOMPARE(f.ui().buffer_label->text(), QStringLiteral(".-"));
        f.run(1.0);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("A "));
        QCOMPARE(f.ui().output_text->toPlainText(), QStringLiteral("A "));
        QCOMPARE(f.ui().history_text->toPlainText(), QStringLiteral(".- -> A\n[space]"));
        QCOMPARE(f.ui().buffer_label->text(), QStringLiteral("-"));
        // What the game is handed: the code sequence, from the decoder's keyer.
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.at(0).at(0).toString(), QStringLiteral(".-"));
        QCOMPARE(handed.at(0).at(2).value<KeyingEngine::Route>(), KeyingEngine::Route::Decoder);

        QCOMPARE(f.rig.elements.size(), std::size_t(2));
        const Samples dot = f.tone_of(0, 2646);
        const Samples dash = f.tone_of(1, 7938);
        QVERIFY(dot == *generate_tone(700, 0.06, 50));
        QVERIFY(dash == *generate_tone(700, 0.18, 50));
        // Silence on either side: the tones are exactly 2,646 and 7,938 samples.
        QCOMPARE(f.rig.stream[static_cast<std::size_t>(f.rig.elements[0].position) + 2646], 0);
        QCOMPARE(f.rig.stream[static_cast<std::size_t>(f.rig.elements[1].position) + 7938], 0);
        // 700 Hz at half volume: 42 periods in 60 ms, peak 16383.
        QVERIFY(qAbs(rising_crossings(dot) - 42) <= 1);
        QVERIFY(peak(dot) > 16300 && peak(dot) <= 16383);
        QCOMPARE(dot[0], std::int16_t(0));
        const int i = 100;
        QCOMPARE(dot[i], std::int16_t(std::sin(2 * M_PI * 700 * (i * 0.06 / 2646)) * 0.5 * 32767));
    }

    void tone_sample_counts_data()
    {
        QTest::addColumn<double>("wpm");
        QTest::addColumn<int>("dot");
        QTest::addColumn<int>("dash");
        QTest::newRow("5 WPM") << 5.0 << 10584 << 31752;
        QTest::newRow("20 WPM") << 20.0 << 2646 << 7938;
        QTest::newRow("50 WPM: 1,058.4 and 3,175.2 truncated") << 50.0 << 1058 << 3175;
        QTest::newRow("7 WPM: dash just below 22,680") << 7.0 << 7560 << 22679;
    }
    void tone_sample_counts()
    {
        QFETCH(double, wpm);
        QFETCH(int, dot);
        QFETCH(int, dash);
        const double unit = 1.2 / wpm;
        QCOMPARE(int(generate_tone(700, unit, 50)->size()), dot);
        QCOMPARE(int(generate_tone(700, 3.0 * unit, 50)->size()), dash);
    }

    // Every sample, not only the first periods: a phase that drifted over a
    // long tone (a peer's 3.6 s symbol) would show at its end.
    void tone_follows_the_sine_to_its_end_data()
    {
        QTest::addColumn<double>("freq");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("amplitude");
        QTest::newRow("20 WPM dot, half volume") << 700.0 << 0.06 << 0.5;
        QTest::newRow("50 WPM dot, full scale") << 1234.5 << 0.024 << 1.0;
        QTest::newRow("peer's longest symbol") << 600.0 << 3.6 << 0.4;
    }
    void tone_follows_the_sine_to_its_end()
    {
        QFETCH(double, freq);
        QFETCH(double, duration);
        QFETCH(double, amplitude);
        const Samples samples = *synthesize_tone(freq, duration, amplitude);
        const double n = static_cast<double>(samples.size());
        int worst = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto exact =
                std::int16_t(std::sin(2 * M_PI * freq * (static_cast<double>(i) * duration / n)) *
                             amplitude * 32767);
            worst = std::max(worst, std::abs(samples[i] - exact));
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1").arg(worst)));
    }

    void tone_edges()
    {
        QVERIFY(!generate_tone(700, 0.0, 50));
        QVERIFY(!generate_tone(700, -1.0, 50));
        const Samples silent = *generate_tone(700, 0.06, 0);
        QCOMPARE(silent.size(), std::size_t(2646));
        QVERIFY(std::all_of(silent.begin(), silent.end(), [](auto s) { return s == 0; }));
        QVERIFY(peak(*generate_tone(700, 0.06, 250)) > 32700); // clamped to full scale
    }

    void unknown_code_gives_marker()
    {
        DecoderFixture f;
        for (int i = 0; i < 8; ++i) {
            f.key(true, false, 0.01);
            f.run(0.12);
        }
        f.run(0.3);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("\u25A1"));
        QCOMPARE(f.ui().history_text->toPlainText(), QStringLiteral("........ -> \u25A1"));
    }

    void game_tab_hands_off_without_touching_panes()
    {
        DecoderFixture f;
        QSignalSpy handed(&f.rig.engine, &KeyingEngine::character_completed);
        f.key(true, false, 0.01); // E on the decoder tab
        f.run(0.25);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("E"));
        f.show(DecoderFixture::Game);
        f.run(0.5); // the word space still ends the text decoded on the decoder tab
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("E "));
        f.key(false, true, 0.01); // T on the game tab
        f.run(1.0);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("E "));
        QCOMPARE(f.ui().history_text->toPlainText(), QStringLiteral(". -> E\n[space]"));
        QCOMPARE(handed.size(), 2);
        QCOMPARE(handed.at(1).at(0).toString(), QStringLiteral("-"));
    }

    // The keying goes on in the sound stream whatever tab is shown: a letter
    // begun on the decoder tab completes on time into its text; on the trainer
    // tab no keyer runs, so the paddles start nothing.
    void letter_begun_here_completes_on_time_elsewhere()
    {
        DecoderFixture f;
        f.key(true, false, 0.01); // a dot starts on the decoder tab
        f.show(DecoderFixture::Chat);
        f.run(0.1);
        QCOMPARE(f.ui().buffer_label->text(), QStringLiteral("."));
        f.run(0.2);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("E"));
        f.show(DecoderFixture::Trainer);
        f.key(false, true, 0.2);
        QCOMPARE(f.rig.elements.size(), std::size_t(1));
        f.run(0.5);
        f.show(DecoderFixture::Decoder);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("E "));
        QCOMPARE(f.ui().history_text->toPlainText(), QStringLiteral(". -> E\n[space]"));
    }

    void unplug_in_a_dash_finishes_it_and_completes_the_letter()
    {
        DecoderFixture f;
        f.paddle.press(false, true);
        f.run(0.05); // the dash runs until about 0.19 s
        f.paddle.unplug();
        f.run(0.01);
        QVERIFY(!f.rig.station.paddle_reader().present());
        QVERIFY(!f.rig.dash);
        f.run(0.2);
        QCOMPARE(f.ui().decoded_text(), QString()); // 3 units not yet passed after the dash
        f.run(0.5);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("T "));
        QCOMPARE(f.rig.elements.size(), std::size_t(1));
        QVERIFY(f.tone_of(0, 7938) == *generate_tone(700, 0.18, 50));
        // Replugged: found again, and the levels follow the next report.
        f.paddle.plug();
        f.paddle.press(true, false);
        f.run(0.02);
        QVERIFY(f.rig.station.paddle_reader().present());
        QVERIFY(f.rig.dot);
    }

    void short_reports_keep_the_flags()
    {
        DecoderFixture f;
        f.paddle.press(true, true);
        f.run(0.02);
        QVERIFY(f.rig.dot && f.rig.dash);
        f.paddle.queue_raw({0}); // a 1-byte report
        f.run(0.02);             // and then nothing at all
        QVERIFY(f.rig.dot && f.rig.dash);
        f.paddle.queue_raw({0, 7});
        f.run(0.02);
        QVERIFY(!f.rig.dot);
        QVERIFY(f.rig.dash); // any non-zero byte is closed
    }

    void clear_during_a_dash_drops_it_but_the_tone_plays_on()
    {
        DecoderFixture f;
        f.key(false, true, 0.01);
        f.tab->clear_text();
        QCOMPARE(f.ui().buffer_label->text(), QStringLiteral("-"));
        f.run(1.0);
        QCOMPARE(f.ui().decoded_text(), QString());
        QCOMPARE(f.ui().history_text->toPlainText(), QString());
        QCOMPARE(f.rig.elements.size(), std::size_t(1));
        QVERIFY(f.tone_of(0, 7938) == *generate_tone(700, 0.18, 50));
    }

    void clear_resets_the_iambic_toggle()
    {
        DecoderFixture f;
        f.ui().iambic_check->setChecked(true);
        f.key(true, true, 0.15); // dot, dash
        f.run(0.5);
        f.tab->clear_text();
        f.key(true, true, 0.01);
        f.run(0.5);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("E "));
    }

    void word_space_needs_text_not_ending_in_space()
    {
        DecoderFixture f;
        f.show(DecoderFixture::Game);
        f.key(true, false, 0.01);
        f.run(1.0);
        QCOMPARE(f.ui().decoded_text(), QString());
        QCOMPARE(f.ui().history_text->toPlainText(), QString());
    }

    void dial_change_takes_effect_at_the_next_element()
    {
        DecoderFixture f;
        f.key(true, false, 0.01);
        f.ui().wpm_dial->setValue(10);
        f.ui().freq_dial->setValue(500);
        f.ui().vol_dial->setValue(100);
        f.run(0.3);
        f.key(true, false, 0.01);
        f.run(0.2);
        QCOMPARE(f.rig.elements.size(), std::size_t(2));
        QVERIFY(f.tone_of(0, 2646) == *generate_tone(700, 0.06, 50));
        const Samples second = f.tone_of(1, 5292); // 0.12 s at 10 WPM
        QVERIFY(second == *generate_tone(500, 0.12, 100));
        QVERIFY(peak(second) > 32700);
        QVERIFY(qAbs(rising_crossings(second) - 60) <= 1); // 500 Hz
    }

    void no_audio_still_decodes()
    {
        DecoderFixture f(false);
        f.key(true, false, 0.01);
        f.run(0.5);
        QCOMPARE(f.ui().decoded_text(), QStringLiteral("E "));
    }

    void copy_puts_the_whole_text_on_the_clipboard()
    {
        DecoderFixture f;
        f.key(true, false, 0.01);
        f.run(0.3);
        f.tab->copy_text();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("E"));
        f.tab->clear_text();
        f.tab->copy_text();
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }
};

QTEST_MAIN(DecoderTabTest)
#include "decoder_tab_test.moc"
