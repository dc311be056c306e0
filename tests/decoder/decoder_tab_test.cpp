// The decoder tab's engine: paddle handling, sidetone, decoding into the three
// displays, the hand-off to the game, and tab-dependent behaviour.
#include "decoder_fixture.h"

#include "audio/tone.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDial>
#include <QLabel>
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
        f.key(true, false, 0.03); // a dot
        f.run(0.1);
        f.key(false, true, 0.03); // a dash
        QCOMPARE(f.tab->buffer_label->text(), QStringLiteral(".-"));
        f.run(1.0);
        QCOMPARE(f.tab->decoded_text, QStringLiteral("A "));
        QCOMPARE(f.tab->output_text->toPlainText(), QStringLiteral("A "));
        QCOMPARE(f.tab->history_text->toPlainText(), QStringLiteral(".- -> A\n[space]"));
        QCOMPARE(f.tab->buffer_label->text(), QStringLiteral("-"));
        QCOMPARE(f.tab->current_character, QStringLiteral(".-"));
        QVERIFY(f.tab->character_ready);

        const auto tones = f.audio.tones();
        QCOMPARE(tones.size(), std::size_t(2));
        QCOMPARE(tones[0].samples.size(), std::size_t(2646));
        QCOMPARE(tones[1].samples.size(), std::size_t(7938));
        // 700 Hz at half volume: 42 periods in 60 ms, peak 16383.
        QVERIFY(qAbs(rising_crossings(tones[0].samples) - 42) <= 1);
        QVERIFY(peak(tones[0].samples) > 16300 && peak(tones[0].samples) <= 16383);
        QCOMPARE(tones[0].samples[0], std::int16_t(0));
        const int i = 100;
        QCOMPARE(tones[0].samples[i],
                 std::int16_t(std::sin(2 * M_PI * 700 * (i * 0.06 / 2646)) * 0.5 * 32767));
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
            const auto exact = std::int16_t(
                std::sin(2 * M_PI * freq * (static_cast<double>(i) * duration / n)) * amplitude *
                32767);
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
        QCOMPARE(f.tab->decoded_text, QStringLiteral("\u25A1"));
        QCOMPARE(f.tab->history_text->toPlainText(), QStringLiteral("........ -> \u25A1"));
    }

    void game_tab_hands_off_without_touching_panes()
    {
        DecoderFixture f;
        f.key(true, false, 0.01); // E on tab 0
        f.run(0.25);
        QCOMPARE(f.tab->decoded_text, QStringLiteral("E"));
        f.tab_index = 2;
        f.run(0.5); // the word space still ends the text decoded on tab 0
        QCOMPARE(f.tab->decoded_text, QStringLiteral("E "));
        f.key(false, true, 0.01); // T on tab 2
        f.run(1.0);
        QCOMPARE(f.tab->decoded_text, QStringLiteral("E "));
        QCOMPARE(f.tab->history_text->toPlainText(), QStringLiteral(". -> E\n[space]"));
        QCOMPARE(f.tab->current_character, QStringLiteral("-"));
        QVERIFY(f.tab->character_ready);
    }

    void keyer_stands_still_off_tabs_0_and_2_then_catches_up()
    {
        DecoderFixture f;
        f.key(true, false, 0.01); // a dot starts on tab 0
        f.tab_index = 3;
        f.run(1.0);
        QCOMPARE(f.tab->buffer_label->text(), QStringLiteral("."));
        f.tab_index = 1;
        f.key(false, true, 0.2); // paddles on tab 1 start nothing
        QCOMPARE(f.audio.tones().size(), std::size_t(1));
        // Back on tab 0 the dot ends at the first tick; silence counts from there.
        f.tab_index = 0;
        f.run(0.005);
        QCOMPARE(f.tab->decoded_text, QString());
        f.run(0.5);
        QCOMPARE(f.tab->decoded_text, QStringLiteral("E "));
    }

    void catch_up_completes_letter_and_space_in_one_tick()
    {
        DecoderFixture f;
        f.key(true, false, 0.01);
        f.run(0.1); // the dot ended and the silence began
        f.tab_index = 1;
        f.run(1.0);
        f.tab_index = 0;
        f.run(0.005);
        QCOMPARE(f.tab->decoded_text, QStringLiteral("E "));
    }

    void unplug_in_a_dash_finishes_it_and_completes_the_letter()
    {
        DecoderFixture f;
        f.paddle.press(false, true);
        f.run(0.05); // the dash runs until 0.18 s
        f.paddle.unplug();
        f.run(0.005);
        QVERIFY(!f.tab->device_present());
        QCOMPARE(f.tab->raw_dash, 0);
        f.run(0.2);
        QCOMPARE(f.tab->decoded_text, QString()); // 3 units not yet passed after the dash
        f.run(0.5);
        QCOMPARE(f.tab->decoded_text, QStringLiteral("T "));
        QCOMPARE(f.audio.tones().size(), std::size_t(1));
        QCOMPARE(f.audio.tones()[0].samples.size(), std::size_t(7938));
        // Replugged: found again, and the flags follow the next report.
        f.paddle.plug();
        f.paddle.press(true, false);
        f.run(0.01);
        QVERIFY(f.tab->device_present());
        QCOMPARE(f.tab->raw_dot, 1);
    }

    void short_reports_keep_the_flags()
    {
        DecoderFixture f;
        f.paddle.press(true, true);
        f.run(0.005);
        QCOMPARE(f.tab->raw_dot, 1);
        f.paddle.queue_raw({0}); // a 1-byte report
        f.run(0.005);
        f.run(0.005); // and nothing at all
        QCOMPARE(f.tab->raw_dot, 1);
        QCOMPARE(f.tab->raw_dash, 1);
        f.paddle.queue_raw({0, 7});
        f.run(0.005);
        QCOMPARE(f.tab->raw_dot, 0);
        QCOMPARE(f.tab->raw_dash, 1); // any non-zero byte is closed
    }

    void absent_paddle_is_looked_for_every_tick()
    {
        DecoderFixture f;
        f.paddle.unplug();
        f.paddle.close();
        const int before = f.paddle.open_calls;
        f.run(0.05);
        QCOMPARE(f.paddle.open_calls - before, 10);
        QVERIFY(!f.tab->device_present());
        QCOMPARE(f.tab->raw_dot + f.tab->raw_dash, 0);
    }

    void clear_during_a_dash_drops_it_but_the_tone_plays_on()
    {
        DecoderFixture f;
        f.key(false, true, 0.01);
        f.tab->clear_text();
        QCOMPARE(f.tab->buffer_label->text(), QStringLiteral("-"));
        f.run(1.0);
        QCOMPARE(f.tab->decoded_text, QString());
        QCOMPARE(f.tab->history_text->toPlainText(), QString());
        QCOMPARE(f.audio.tones().size(), std::size_t(1));
    }

    void clear_resets_the_iambic_toggle()
    {
        DecoderFixture f;
        f.tab->iambic_check->setChecked(true);
        f.key(true, true, 0.15); // dot, dash
        f.run(0.5);
        f.tab->clear_text();
        f.key(true, true, 0.01);
        f.run(0.5);
        QCOMPARE(f.tab->decoded_text, QStringLiteral("E "));
    }

    void word_space_needs_text_not_ending_in_space()
    {
        DecoderFixture f;
        f.tab_index = 2;
        f.key(true, false, 0.01);
        f.run(1.0);
        QCOMPARE(f.tab->decoded_text, QString());
        QCOMPARE(f.tab->history_text->toPlainText(), QString());
    }

    void dial_change_takes_effect_at_the_next_element()
    {
        DecoderFixture f;
        f.key(true, false, 0.01);
        f.tab->wpm_dial->setValue(10);
        f.tab->freq_dial->setValue(500);
        f.tab->vol_dial->setValue(100);
        f.run(0.3);
        f.key(true, false, 0.01);
        const auto tones = f.audio.tones();
        QCOMPARE(tones.size(), std::size_t(2));
        QCOMPARE(tones[0].samples.size(), std::size_t(2646));
        QCOMPARE(tones[1].samples.size(), std::size_t(5292)); // 0.12 s at 10 WPM
        QVERIFY(peak(tones[1].samples) > 32700);
        QVERIFY(qAbs(rising_crossings(tones[1].samples) - 60) <= 1); // 500 Hz
    }

    void no_audio_still_decodes()
    {
        DecoderFixture f(false);
        f.key(true, false, 0.01);
        f.run(0.5);
        QCOMPARE(f.tab->decoded_text, QStringLiteral("E "));
        QVERIFY(f.audio.tones().empty());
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
