// SPDX-License-Identifier: GPL-3.0-or-later
// The keying engine on its sample clock, driven block by block: where each
// element and silence lands, to the sample, and what the sidetone is made of.
#include "support/keying_rig.h"

#include "audio/sample_sound.h"
#include "audio/tone.h"
#include "keying/engine/sidetone.h"
#include "keying/keyers/keyer_mode.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {
KeyingSettings at_wpm(int wpm)
{
    KeyingSettings settings;
    settings.wpm = wpm;
    return settings;
}

std::int64_t samples(double seconds)
{
    return static_cast<std::int64_t>(AudioOutput::SAMPLE_RATE * seconds);
}

// The stream from `from` for `length` samples.
Samples slice(const Samples& stream, std::int64_t from, std::int64_t length)
{
    return Samples(stream.begin() + from, stream.begin() + from + length);
}

bool silent(const Samples& stream, std::int64_t from, std::int64_t to)
{
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < to; ++i)
        if (stream[static_cast<std::size_t>(i)] != 0)
            return false;
    return true;
}
} // namespace

class KeyingEngineTest : public QObject {
    Q_OBJECT
  private slots:
    void held_paddle_keeps_an_exact_rhythm_data()
    {
        QTest::addColumn<int>("wpm");
        QTest::addColumn<bool>("dot");
        QTest::newRow("5 WPM dots") << 5 << true;
        QTest::newRow("20 WPM dots") << 20 << true;
        QTest::newRow("50 WPM dots: a unit of 1,058.4 samples") << 50 << true;
        QTest::newRow("20 WPM dashes") << 20 << false;
        QTest::newRow("50 WPM dashes") << 50 << false;
    }
    // Every element sounds with the very samples of the tone the program has
    // always made, and starts exactly one unit after the previous one ended.
    void held_paddle_keeps_an_exact_rhythm()
    {
        QFETCH(int, wpm);
        QFETCH(bool, dot);
        KeyingRig rig;
        rig.engine.set_settings(at_wpm(wpm));
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        rig.key(dot, !dot, 3.0);
        rig.run(2.0);

        const double unit = 1.2 / wpm;
        const std::int64_t unit_samples = samples(unit);
        const Samples tone = *generate_tone(700, dot ? unit : 3 * unit, 50);
        const auto length = static_cast<std::int64_t>(tone.size());
        QVERIFY(rig.elements.size() >= 3);
        for (std::size_t i = 0; i < rig.elements.size(); ++i) {
            const std::int64_t at = rig.elements[i].position;
            QCOMPARE(rig.elements[i].symbol, dot ? QChar('.') : QChar('-'));
            QVERIFY2(slice(rig.stream, at, length) == tone, qPrintable(QString::number(i)));
            if (i > 0)
                QCOMPARE(at - rig.elements[i - 1].position, length + unit_samples);
            QVERIFY(silent(rig.stream, at + length, at + length + unit_samples));
        }
        // One code sequence, completed three units after the last element.
        QCOMPARE(rig.characters.size(), std::size_t(1));
        // (a run longer than any character keeps only its first symbols)
        const int kept = std::min(static_cast<int>(rig.elements.size()), KeyingEvent::MAX_CODE);
        QCOMPARE(rig.characters[0].code, QString(kept, dot ? '.' : '-'));
        QCOMPARE(rig.characters[0].position,
                 rig.elements.back().position + length + 3 * unit_samples);
        QCOMPARE(rig.words.size(), std::size_t(1));
        QCOMPARE(rig.words[0], rig.elements.back().position + length + 7 * unit_samples);
    }

    void press_from_rest_sounds_a_fixed_delay_after_it_data()
    {
        QTest::addColumn<double>("phase");
        for (double phase : {0.0, 0.0001, 0.0013, 0.0029, 0.0041, 0.0057})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms before the block").arg(phase * 1000)))
                << phase;
    }
    // Wherever in a block a press falls, its sound starts the same number of
    // samples after it: one block and the margin.
    void press_from_rest_sounds_a_fixed_delay_after_it()
    {
        QFETCH(double, phase);
        KeyingRig rig;
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        rig.run(0.1);
        // Read during the block just made, the press is taken by the next one.
        const double press = rig.clock.now() - phase;
        rig.hand.set(press, true, false);
        rig.run(0.01);
        rig.hand.set(rig.clock.now(), false, false);
        rig.run(0.5);
        QCOMPARE(rig.elements.size(), std::size_t(1));
        const std::int64_t delay = KeyingRig::BLOCK + samples(KeyingEngine::DELAY_MARGIN_S);
        QCOMPARE(rig.elements[0].position, rig.position_of(press) + delay);
        QCOMPARE(rig.edges.front(), rig.position_of(press)); // the edge keeps its read time
        QVERIFY(silent(rig.stream, 0, rig.elements[0].position));
        QVERIFY(rig.stream[static_cast<std::size_t>(rig.elements[0].position) + 1] != 0);
    }

    void letters_and_words_by_the_silence()
    {
        KeyingRig rig;
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        rig.key(true, false, 0.03); // .
        rig.run(0.1);
        rig.key(false, true, 0.03); // -
        rig.run(0.5);               // more than 3 units: A
        rig.key(false, true, 0.03); // -
        rig.run(1.0);               // T and a word space
        QStringList codes;
        for (const auto& c : rig.characters)
            codes << c.code;
        QCOMPARE(codes, QStringList({".-", "-"}));
        QCOMPARE(rig.words.size(), std::size_t(1));
        QVERIFY(rig.words[0] > rig.characters[1].position);
    }

    void squeeze_data()
    {
        QTest::addColumn<bool>("iambic");
        QTest::addColumn<QString>("expected");
        QTest::newRow("basic: dots") << false << ".....";
        QTest::newRow("iambic: alternation from a dot") << true << ".-.-";
    }
    void squeeze()
    {
        QFETCH(bool, iambic);
        QFETCH(QString, expected);
        KeyingRig rig;
        KeyingSettings settings;
        settings.iambic = iambic;
        rig.engine.set_settings(settings);
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        rig.key(true, true, 0.6);
        QString keyed;
        for (const auto& e : rig.elements)
            keyed += e.symbol;
        QCOMPARE(keyed.left(expected.size()), expected);
    }

    // A paddle is down while any source holds it.
    void sources_are_merged()
    {
        KeyingRig rig;
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        PaddleSource& keyboard = rig.engine.add_source();
        rig.paddle.press(true, false);
        rig.run(0.01);
        keyboard.set(rig.clock.now(), true, false);
        rig.run(0.01);
        rig.paddle.press(false, false); // the keyboard still holds the dot
        rig.run(0.5);
        QVERIFY(rig.elements.size() >= 4);
        keyboard.set(rig.clock.now(), false, false);
        const std::size_t keyed = rig.elements.size();
        rig.run(0.5);
        QCOMPARE(rig.elements.size(), keyed);
        QCOMPARE(rig.edges.size(), std::size_t(2)); // down once, up once
    }

    void no_keyer_watches_only()
    {
        KeyingRig rig;
        rig.key(true, true, 0.3);
        rig.run(0.3);
        QVERIFY(rig.elements.empty());
        QCOMPARE(rig.edges.size(), std::size_t(2));
        QVERIFY(silent(rig.stream, 0, static_cast<std::int64_t>(rig.stream.size())));
    }

    void settings_change_at_the_next_element()
    {
        KeyingRig rig;
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        rig.paddle.press(false, true);
        rig.run(0.02);
        KeyingSettings slow = at_wpm(10);
        slow.frequency = 500;
        slow.volume = 100;
        rig.engine.set_settings(slow);
        rig.run(0.5);
        rig.paddle.press(false, false);
        rig.run(1.0);
        QVERIFY(rig.elements.size() >= 2);
        const std::int64_t first = rig.elements[0].position;
        const std::int64_t second = rig.elements[1].position;
        QVERIFY(slice(rig.stream, first, 7938) == *generate_tone(700, 0.18, 50));
        QCOMPARE(second - first, std::int64_t(7938 + 2646)); // the gap of the old unit
        QVERIFY(slice(rig.stream, second, 15876) == *generate_tone(500, 0.36, 100));
    }

    void reset_forgets_the_sequence_but_the_tone_plays_on()
    {
        KeyingRig rig;
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        rig.key(false, true, 0.01);
        rig.engine.reset();
        rig.run(1.0);
        QVERIFY(rig.characters.empty());
        QVERIFY(slice(rig.stream, rig.elements[0].position, 7938) == *generate_tone(700, 0.18, 50));
    }

    void soft_edges_rise_and_fall()
    {
        KeyingSettings settings;
        settings.soft_edges = true;
        const Sidetone soft(settings);
        const Samples hard = *generate_tone(700, 0.06, 50);
        const std::int64_t n = soft.timing().dot;
        QCOMPARE(n, std::int64_t(2646));
        int peak = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const int s = soft.clocked('.', n, i);
            const int h = hard[static_cast<std::size_t>(i)];
            // Never louder than the hard tone, equal to it between the ramps.
            QVERIFY(std::abs(s) <= std::abs(h));
            if (i >= Sidetone::RAMP_SAMPLES && i < n - Sidetone::RAMP_SAMPLES)
                QCOMPARE(s, h);
            peak = std::max(peak, std::abs(s));
        }
        QCOMPARE(peak, std::abs(*std::max_element(hard.begin(), hard.end(), [](auto a, auto b) {
                     return std::abs(a) < std::abs(b);
                 })));
        // Ten samples in the sound is still a whisper, and so is ten from the end.
        QVERIFY(std::abs(soft.clocked('.', n, 10)) < 100);
        QVERIFY(std::abs(soft.clocked('.', n, n - 10)) < 100);
        QVERIFY(std::abs(hard[10]) > 1000);
    }

    void tone_played_at_a_time_lands_on_its_sample()
    {
        KeyingRig rig;
        rig.run(0.1);
        const double at = rig.clock.now() + 0.0123;
        QVERIFY(rig.engine.play_tone_at(*generate_tone(600, 0.06, 40), at));
        rig.run(0.2);
        const std::int64_t start = rig.position_of(at);
        QVERIFY(silent(rig.stream, 0, start));
        QVERIFY(slice(rig.stream, start, 2646) == *generate_tone(600, 0.06, 40));
        QVERIFY(silent(rig.stream, start + 2646, static_cast<std::int64_t>(rig.stream.size())));
    }

    // A sound made block by block starts at its time, sample-exact, and is
    // told finished at the end of the block that holds its last sample; each
    // gets a number of its own.
    void a_sound_plays_at_its_time_and_tells_its_end()
    {
        KeyingRig rig;
        QSignalSpy finished(&rig.engine, &KeyingEngine::sound_finished);
        rig.run(0.1);
        const double at = rig.clock.now() + 0.0123;
        const Samples tone = *generate_tone(600, 0.5, 40);
        const quint32 first = rig.engine.play_sound_at(std::make_unique<SampleSound>(tone), at);
        const quint32 second =
            rig.engine.play_sound_at(std::make_unique<SampleSound>(Samples(10, 0)), at + 1.0);
        QVERIFY(first != 0 && second != 0 && first != second);
        rig.run(0.4);
        QCOMPARE(finished.size(), 0); // still sounding
        rig.run(1.0);
        const std::int64_t start = rig.position_of(at);
        QVERIFY(silent(rig.stream, 0, start));
        QVERIFY(slice(rig.stream, start, static_cast<std::int64_t>(tone.size())) == tone);
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(0).at(0).value<quint32>(), first);
        const std::int64_t end = rig.position_of(finished.at(0).at(1).toDouble());
        const auto last = start + static_cast<std::int64_t>(tone.size());
        QVERIFY(end >= last && end < last + KeyingRig::BLOCK);
        QCOMPARE(finished.at(1).at(0).value<quint32>(), second);
    }

    // Stopped, a sound ends at the next block, whether it has begun or not,
    // and is told finished; stopping it again, or a number never given, does
    // nothing.
    void a_stopped_sound_ends_at_the_next_block()
    {
        KeyingRig rig;
        QSignalSpy finished(&rig.engine, &KeyingEngine::sound_finished);
        const Samples long_tone = *generate_tone(600, 5.0, 40);
        const quint32 playing =
            rig.engine.play_sound_at(std::make_unique<SampleSound>(long_tone), rig.clock.now());
        const quint32 waiting = rig.engine.play_sound_at(std::make_unique<SampleSound>(long_tone),
                                                         rig.clock.now() + 3.0);
        rig.run(0.5);
        rig.engine.stop_sound(playing);
        rig.engine.stop_sound(waiting);
        const std::int64_t stopped_at = rig.position();
        rig.run(0.5);
        rig.engine.stop_sound(playing);
        rig.engine.stop_sound(12345);
        rig.run(3.0);
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(0).at(0).value<quint32>(), playing);
        QCOMPARE(finished.at(1).at(0).value<quint32>(), waiting);
        QVERIFY(!silent(rig.stream, 0, stopped_at));
        QVERIFY(silent(rig.stream, stopped_at + KeyingRig::BLOCK,
                       static_cast<std::int64_t>(rig.stream.size())));
    }

    // With no room left for another sound it is dropped, and told finished at
    // once, so nobody waits for it.
    void a_sound_without_room_is_told_finished()
    {
        KeyingRig rig;
        QSignalSpy finished(&rig.engine, &KeyingEngine::sound_finished);
        std::vector<quint32> numbers;
        for (int i = 0; i < 33; ++i)
            numbers.push_back(rig.engine.play_sound_at(
                std::make_unique<SampleSound>(Samples(44100, 100)), rig.clock.now() + 10.0));
        rig.run(0.05);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<quint32>(), numbers.back());
    }

    void unplug_mid_dash_finishes_it()
    {
        KeyingRig rig;
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        QSignalSpy device(&rig.engine, &KeyingEngine::device_changed);
        rig.paddle.press(false, true);
        rig.run(0.05);
        rig.paddle.unplug();
        rig.run(1.0);
        QCOMPARE(rig.elements.size(), std::size_t(1));
        QCOMPARE(rig.characters.size(), std::size_t(1));
        QCOMPARE(device.size(), 2);
        QCOMPARE(device.at(1).at(0).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(KeyingEngineTest)
#include "keying_engine_test.moc"
