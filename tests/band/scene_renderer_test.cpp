// SPDX-License-Identifier: GPL-3.0-or-later
// The scene renderer as a sound source: the clean sound is the trainer's to
// the sample, the same scene always sounds the same however it is cut into
// blocks, the sound is added into the mix, and prosigns are one character.
#include "audio/tone.h"
#include "band/scene.h"
#include "band/scene_renderer.h"
#include "common/morse_table.h"
#include "support/band_measure.h"
#include "training/farnsworth_spacing.h"
#include "training/morse_player.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

using Sound = std::vector<std::int16_t>;

constexpr int RATE = 44100;

// Index of the first sample where two sounds differ (-1: none), for a
// message that says where rather than only that.
qint64 first_difference(const Sound& a, const Sound& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<qint64>(i);
    // When one sound is the start of the other they part at the shorter one's end, so lengths 100
    // and 98 give 98.
    return a.size() == b.size() ? -1 : static_cast<qint64>(n);
}

QByteArray difference_message(const Sound& got, const Sound& expected)
{
    const qint64 at = first_difference(got, expected);
    if (at < 0)
        return {};
    // The index can be one past the end of the shorter sound, which is then shown as 0; the two
    // sizes in the message tell this from a real zero.
    const auto i = static_cast<std::size_t>(at);
    return QStringLiteral("sizes %1/%2, first difference at sample %3: %4 instead of %5")
        .arg(got.size())
        .arg(expected.size())
        .arg(at)
        .arg(i < got.size() ? got[i] : 0)
        .arg(i < expected.size() ? expected[i] : 0)
        .toUtf8();
}

// A scene full of everything: noise, QRN, the filter, fading, QRM, a hand fist.
Scene busy_scene(std::uint64_t seed)
{
    Station wanted;
    wanted.text = QStringLiteral("CQ CQ DE PY2XYZ PY2XYZ <AR> K");
    wanted.wpm = 22;
    wanted.pitch_hz = 650;
    BandConditions conditions;
    conditions.noise = true;
    conditions.snr_db = 3;
    conditions.qsb_bandwidth_hz = 0.4;
    conditions.flutter_hz = 12;
    conditions.qrn_per_second = 4;
    conditions.qrm_stations = 4;
    conditions.filter_width_hz = 600;
    conditions.fist = Fist::typical(Fist::Kind::Hand);
    return Scene::around(wanted, conditions, 0.6, seed);
}

// Renders a scene in blocks whose sizes go round the given list.
Sound render_in_blocks(const Scene& scene, const std::vector<int>& sizes)
{
    SceneRenderer renderer(scene);
    Sound sound(static_cast<std::size_t>(renderer.length()), 0);
    std::int64_t at = 0;
    for (std::size_t k = 0; !renderer.finished(); ++k) {
        // The last block is cut to what is left, since the buffer holds exactly length() samples.
        // The list needs a size above zero, or the renderer would never finish.
        const int frames = static_cast<int>(
            std::min<std::int64_t>(sizes[k % sizes.size()], renderer.length() - at));
        renderer.render(sound.data() + at, frames);
        at += frames;
    }
    return sound;
}

// The elements and gaps of a sound read back as Morse: '.' and '-', a space
// between characters, " | " between words; lengths in units.
QString read_morse(const std::vector<SceneRenderer::Element>& elements, double unit)
{
    QString morse;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            const double gap = static_cast<double>(elements[i].start - elements[i - 1].start -
                                                   elements[i - 1].length) /
                               unit;
            // Gaps are nominally 1, 3 or 7 units and marks 1 or 3, so the limits 5 and 2 lie
            // halfway between neighbours, and a start or length rounded to a whole sample cannot
            // tip the reading.
            if (gap > 5)
                morse += QStringLiteral(" | ");
            else if (gap > 2)
                morse += QLatin1Char(' ');
        }
        morse += static_cast<double>(elements[i].length) / unit < 2 ? QLatin1Char('.')
                                                                    : QLatin1Char('-');
    }
    return morse;
}

} // namespace

// QTest calls the slot with the _data suffix first and then runs its partner once for each row.
// Sounds meant to be equal are compared sample by sample, so even a changed order of
// floating-point steps in the renderer can fail a test though nobody would hear it.
class SceneRendererTest : public QObject {
    Q_OBJECT
  private slots:
    // Without soft edges, fading, noise or filter a station is exactly the
    // trainer's sound: each element synthesize_tone's samples for its
    // length, placed at floor(start x 44,100), the starts made by adding
    // the lengths in seconds; and that is what MorsePlayer::render_spaced
    // has always played.
    void clean_sound_is_the_trainers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("wpm");
        QTest::addColumn<double>("effective");
        QTest::addColumn<double>("character_gap_units"); // 0: from the speeds
        QTest::addColumn<double>("word_gap_units");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("start_s");
        QTest::addColumn<double>("tail_s");
        QTest::newRow("PARIS at 20 WPM")
            << "PARIS" << 20.0 << 0.0 << 0.0 << 0.0 << 600.0 << 0.5 << 0.0 << 0.0;
        QTest::newRow("words at 25 WPM, loud, high")
            << "CQ DE K1ABC" << 25.0 << 0.0 << 0.0 << 0.0 << 700.0 << 0.8 << 0.0 << 0.3;
        // The unit is 1.2 / 35 = 0.0342857... s, which a double cannot hold exactly, yet it comes
        // to 1512 samples. Summed starts can therefore land a hair to either side of a whole
        // sample, and the cut to an integer turns that into a shift of one.
        QTest::newRow("a unit that is not round: 35 WPM")
            << "73 TU?" << 35.0 << 0.0 << 0.0 << 0.0 << 523.0 << 0.5 << 0.0 << 0.0;
        QTest::newRow("Farnsworth 18/10")
            << "HELLO WORLD" << 18.0 << 10.0 << 0.0 << 0.0 << 650.0 << 0.5 << 0.0 << 0.0;
        QTest::newRow("Farnsworth 13/5")
            << "R 5NN, 73" << 13.0 << 5.0 << 0.0 << 0.0 << 600.0 << 0.3 << 0.0 << 0.0;
        // Only the character gap is given, 5 x 0.06 = 0.3 s; the word gap has to stay at its
        // standard 7 units, 0.42 s.
        QTest::newRow("the trainer's items: 5 units between characters")
            << "ABC 123" << 20.0 << 0.0 << 5.0 << 0.0 << 600.0 << 0.5 << 0.0 << 0.0;
        QTest::newRow("5 and 9 units, lower case")
            << "qrz? de ab1cd" << 16.0 << 0.0 << 5.0 << 9.0 << 550.0 << 0.5 << 0.0 << 0.0;
        QTest::newRow("starting later, with a tail")
            << "EISH5" << 30.0 << 0.0 << 0.0 << 0.0 << 600.0 << 0.5 << 0.37 << 0.25;
        // The # and ~ have no code and the two spaces count once: A, a character gap, B, a word
        // gap, C.
        QTest::newRow("skipped characters leave no gap")
            << "A#B  ~C" << 20.0 << 0.0 << 0.0 << 0.0 << 600.0 << 0.5 << 0.0 << 0.0;
    }
    void clean_sound_is_the_trainers()
    {
        QFETCH(QString, text);
        QFETCH(double, wpm);
        QFETCH(double, effective);
        QFETCH(double, character_gap_units);
        QFETCH(double, word_gap_units);
        QFETCH(double, pitch);
        QFETCH(double, amplitude);
        QFETCH(double, start_s);
        QFETCH(double, tail_s);

        // PARIS with its word gap is 50 units, so a unit lasts 60 / (50 x wpm) s: 0.06 s at 20
        // WPM.
        const double u = 1.2 / wpm;
        double character_gap = 3 * u;
        double word_gap = 7 * u;
        // from_speeds is given whole numbers, so the rows keep to whole speeds. Gaps given in
        // units are applied after this and win over it.
        if (const auto farnsworth = FarnsworthSpacing::from_speeds(static_cast<int>(wpm),
                                                                   static_cast<int>(effective))) {
            character_gap = farnsworth->character_gap;
            word_gap = farnsworth->word_gap;
        }
        Station station;
        station.text = text;
        station.wpm = wpm;
        station.effective_wpm = effective;
        station.pitch_hz = pitch;
        station.start_s = start_s;
        station.shaped_edges = false;
        // One assignment serves both the station and the reference, so they add the very same
        // double and cannot differ by rounding.
        if (character_gap_units > 0)
            character_gap = station.character_gap_s = character_gap_units * u;
        if (word_gap_units > 0)
            word_gap = station.word_gap_s = word_gap_units * u;
        Scene scene;
        scene.stations = {station};
        scene.amplitude = amplitude;
        scene.tail_s = tail_s;

        // The trainer's tones at the trainer's places.
        struct Placed {
            std::size_t at;
            Sound tone;
        };
        std::vector<Placed> tones;
        double t = start_s;
        bool any = false;
        bool word = false;
        for (const QChar character : text) {
            // A space only leaves a note for the next character that has a code: several in a row
            // make one word gap, and leading or trailing ones make none.
            if (character.isSpace()) {
                word = any;
                continue;
            }
            const auto code = MorseTable::code_for(QString(character), MorseTable::Subset::All);
            if (!code)
                continue;
            if (any)
                t += word ? word_gap : character_gap;
            word = false;
            for (int i = 0; i < code->size(); ++i) {
                // The times are summed in seconds, one step after another. Multiplying a count of
                // units instead would round differently and could move a start by a sample.
                if (i > 0)
                    t += u;
                const double d = code->at(i) == QLatin1Char('.') ? u : u * 3;
                // The cast drops the fraction, which for times from zero up is the floor. The tone
                // is dereferenced straight away, so a row needs a pitch, length and amplitude that
                // synthesize_tone accepts.
                tones.push_back(
                    {static_cast<std::size_t>(t * RATE), *synthesize_tone(pitch, d, amplitude)});
                t += d;
            }
            any = true;
        }
        // After the last element comes one character gap and then the tail. PARIS at 20 WPM: 43
        // units of keying and 3 of gap, 46 x 0.06 = 2.76 s, about 121,716 samples.
        const auto length = static_cast<std::int64_t>((t + character_gap + tail_s) * RATE);
        Sound expected(static_cast<std::size_t>(length), 0);
        // Copying is enough, as at least one unit of silence parts two tones and the closing gap
        // leaves room for the last.
        for (const Placed& placed : tones)
            std::copy(placed.tone.begin(), placed.tone.end(), expected.begin() + placed.at);

        SceneRenderer renderer(scene);
        QCOMPARE(renderer.length(), length);
        QCOMPARE(renderer.wanted_elements().size(), tones.size());
        const Sound rendered = BandMeasure::render(scene);
        QVERIFY2(rendered == expected, difference_message(rendered, expected).constData());

        // And it is what the trainer's spaced playback made of the text.
        if (start_s == 0) {
            PlaybackSettings settings;
            settings.unit = u;
            settings.frequency = static_cast<int>(pitch);
            settings.volume = amplitude;
            settings.spacing = FarnsworthSpacing{character_gap, word_gap};
            const Sound trainer = MorsePlayer::render_spaced(text, settings).samples;
            // The rendered sound may be longer by its tail, so only its start is compared. This
            // needs the trainer's sound to be no longer than the rendered one.
            const Sound head(rendered.begin(),
                             rendered.begin() + static_cast<std::ptrdiff_t>(trainer.size()));
            QVERIFY2(head == trainer, difference_message(head, trainer).constData());
        }
    }

    // Clean conditions around a station add nothing to it.
    void clean_conditions_leave_the_station_alone()
    {
        Station station;
        station.text = QStringLiteral("TEST DE K1ABC");
        station.shaped_edges = false;
        Scene alone;
        alone.stations = {station};
        alone.amplitude = 0.7;
        const Scene around = Scene::around(station, BandConditions(), 0.7, 99);
        QVERIFY(BandMeasure::render(around) == BandMeasure::render(alone));
    }

    void same_seed_same_sound_other_seed_other_sound()
    {
        const Sound first = BandMeasure::render(busy_scene(7));
        QVERIFY(first == BandMeasure::render(busy_scene(7)));
        const Sound other = BandMeasure::render(busy_scene(8));
        // A hand fist's timing is random too, so the two seeds can give different lengths.
        const std::size_t n = std::min(first.size(), other.size());
        std::size_t same = 0;
        for (std::size_t i = 0; i < n; ++i)
            same += first[i] == other[i] ? 1 : 0;
        // The noise alone makes nearly every sample differ.
        QVERIFY2(same < n / 10, qPrintable(QStringLiteral("%1 of %2 alike").arg(same).arg(n)));
    }

    void blocks_of_any_size_give_the_same_samples_data()
    {
        QTest::addColumn<std::vector<int>>("sizes");
        QTest::newRow("single frames") << std::vector<int>{1};
        // Borders fall at 7, 20, 21, 321, 762 and so on, so what the renderer keeps between calls
        // has to carry over exactly.
        QTest::newRow("odd sizes") << std::vector<int>{7, 13, 1, 300, 441};
        QTest::newRow("the sound card's 256") << std::vector<int>{256};
        QTest::newRow("larger than the mixing block") << std::vector<int>{4096, 513, 1000};
    }
    void blocks_of_any_size_give_the_same_samples()
    {
        QFETCH(std::vector<int>, sizes);
        const Scene scene = busy_scene(11);
        SceneRenderer whole(scene);
        Sound reference(static_cast<std::size_t>(whole.length()), 0);
        // The whole scene in one call is the reference. Its length has to fit an int, which at
        // 44,100 samples a second leaves room for over 13 hours.
        whole.render(reference.data(), static_cast<int>(whole.length()));
        const Sound cut = render_in_blocks(scene, sizes);
        QVERIFY2(cut == reference, difference_message(cut, reference).constData());
    }

    // Without a mix the renderer only moves on, and what follows is what
    // would have followed anyway.
    void no_mix_moves_on()
    {
        const Scene scene = busy_scene(5);
        const Sound reference = BandMeasure::render(scene);
        SceneRenderer renderer(scene);
        // Must be shorter than the scene, or the size of the rest would wrap around. It is 117 x
        // 256 + 59, so the skip does not end on a multiple of 256.
        constexpr int SKIPPED = 30011;
        renderer.render(nullptr, SKIPPED);
        QCOMPARE(renderer.position(), static_cast<std::int64_t>(SKIPPED));
        Sound rest(reference.size() - SKIPPED, 0);
        renderer.render(rest.data(), static_cast<int>(rest.size()));
        const Sound expected(reference.begin() + SKIPPED, reference.end());
        QVERIFY2(rest == expected, difference_message(rest, expected).constData());
    }

    // The sound is added to what the mix holds, clamped to 16 bits, and
    // stops at its length.
    void adds_into_the_mix_and_stops_at_its_end()
    {
        Station station;
        station.text = QStringLiteral("T");
        station.shaped_edges = false;
        Scene scene;
        scene.stations = {station};
        scene.amplitude = 0.9;
        SceneRenderer renderer(scene);
        const auto length = static_cast<std::size_t>(renderer.length());
        // The tone peaks near 0.9 x 32,767 = 29,490, so the sum would rise to about 49,490 and is
        // clamped. Its lowest point, about -9,490, stays in range, so the upper limit is the one
        // reached.
        constexpr std::int16_t ALREADY = 20000;
        Sound mix(length + 500, ALREADY);
        renderer.render(mix.data(), static_cast<int>(mix.size()));
        QVERIFY(renderer.finished());
        QCOMPARE(renderer.position(), renderer.length());

        // 600 Hz and 20 WPM are the station's defaults, since only its text and edges are set; the
        // tone is one dash, 3 x 0.06 = 0.18 s.
        const Sound tone = *synthesize_tone(600, 1.2 / 20 * 3, 0.9);
        int clamped = 0;
        for (std::size_t i = 0; i < mix.size(); ++i) {
            const int added = i < tone.size() ? tone[i] : 0;
            const int expected = std::min(ALREADY + added, 32767);
            clamped += ALREADY + added > 32767 ? 1 : 0;
            QCOMPARE(mix[i], static_cast<std::int16_t>(expected));
        }
        // Shows that the clamp was really reached; with a quieter tone the loop would pass without
        // testing it.
        QVERIFY(clamped > 0);
        // Once finished it adds nothing more.
        const Sound before = mix;
        renderer.render(mix.data(), static_cast<int>(mix.size()));
        QVERIFY(mix == before);
    }

    void prosigns_are_one_character_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("morse");
        // A prosign is sent without the gap between its letters: .- and .-. run together into
        // .-.-. as one character.
        QTest::newRow("AR") << "<AR>"
                            << ".-.-.";
        QTest::newRow("SK in lower case") << "<sk>"
                                          << "...-.-";
        QTest::newRow("BT and KN between words") << "CQ <BT> <KN>"
                                                 << "-.-. --.- | -...- | -.--.";
        QTest::newRow("a character without a code inside is skipped") << "<A#R>"
                                                                      << ".-.-.";
        // Only the bracket is dropped; A and R then stand as two characters with a gap between
        // them.
        QTest::newRow("an unclosed bracket is skipped") << "<AR"
                                                        << ".- .-.";
        // The two letters are parted by one ordinary character gap, as if the brackets were not
        // there.
        QTest::newRow("empty brackets send nothing") << "E<>E"
                                                     << ". .";
        QTest::newRow("punctuation of the whole table") << "@ $"
                                                        << ".--.-. | ...-..-";
    }
    void prosigns_are_one_character()
    {
        QFETCH(QString, text);
        QFETCH(QString, morse);
        Station station;
        station.text = text;
        station.wpm = 20;
        Scene scene;
        scene.stations = {station};
        const SceneRenderer renderer(scene);
        QCOMPARE(read_morse(renderer.wanted_elements(), 1.2 / 20 * RATE), morse);
    }

    // Another sample rate (an export) keeps the timing in seconds.
    void other_sample_rates_keep_the_timing()
    {
        Station station;
        station.text = QStringLiteral("PARIS");
        Scene scene;
        scene.stations = {station};
        scene.sample_rate = 8000;
        const SceneRenderer renderer(scene);
        // PARIS is 43 units, 46 with the gap after its last character.
        QVERIFY(std::abs(renderer.length() - 46 * 480) <= 1);
        // The unit has to be counted at the scene's rate, 0.06 x 8000 = 480 samples, not at RATE:
        // with 2646 samples to the unit even a dash of 1440 would read as a dot.
        QCOMPARE(read_morse(renderer.wanted_elements(), 0.06 * 8000),
                 QStringLiteral(".--. .- .-. .. ..."));
    }
};

QTEST_GUILESS_MAIN(SceneRendererTest)
#include "scene_renderer_test.moc"
