// SPDX-License-Identifier: GPL-3.0-or-later
// The scene a trainer item is played in: the conditions reach the wanted
// station and the band, the interfering callers are drawn as promised, and
// the seed decides everything.
#include "band/scene.h"
#include "band/scene_renderer.h"
#include "support/band_measure.h"

#include <QTest>

#include <cmath>

namespace {

// The pitch and level here are what the drawn callers are measured against, so the ranges in
// qrm_is_drawn_as_promised move with them. The speed is left at the station's default.
Station wanted_station()
{
    Station station;
    station.text = QStringLiteral("K1ABC 5NN");
    station.pitch_hz = 620;
    station.level_db = -2;
    return station;
}

// Leaves qrm_stations and seed alone: conditions_reach_the_scene counts on a single station and on
// its own seed coming through. Tests that want callers or a fixed seed set those fields on the
// copy they get.
BandConditions stormy()
{
    BandConditions conditions;
    conditions.noise = true;
    conditions.snr_db = 6;
    conditions.qsb_bandwidth_hz = 0.5;
    conditions.flutter_hz = 8;
    conditions.qrn_per_second = 2;
    conditions.filter_width_hz = 400;
    conditions.filter_centre_hz = 650;
    conditions.fist = Fist::typical(Fist::Kind::Bug);
    return conditions;
}

} // namespace

// Lets addColumn and QFETCH carry the struct through QVariant. The macro has to stand at global
// scope, outside the unnamed namespace, and before the type is first used that way.
Q_DECLARE_METATYPE(BandConditions)

class SceneAroundTest : public QObject {
    Q_OBJECT
  private slots:
    void clean_means_the_defaults_data()
    {
        QTest::addColumn<BandConditions>("conditions");
        QTest::addColumn<bool>("clean");
        // A row made with this starts from fresh defaults and alters one field or the fist, so a
        // wrong verdict points at one condition.
        const auto with = [](auto change) {
            BandConditions conditions;
            change(conditions);
            return conditions;
        };
        QTest::newRow("defaults") << BandConditions() << true;
        QTest::newRow("another SNR without noise")
            << with([](BandConditions& c) { c.snr_db = -5; }) << true;
        QTest::newRow("a seed") << with([](BandConditions& c) { c.seed = 9; }) << true;
        // The default fist is an ideal one, which ignores its spread, so the number alone leaves
        // the sound clean. The hand row below changes the kind as well.
        QTest::newRow("an ideal fist's numbers")
            << with([](BandConditions& c) { c.fist.spread = 0.3; }) << true;
        QTest::newRow("noise") << with([](BandConditions& c) { c.noise = true; }) << false;
        QTest::newRow("QSB") << with([](BandConditions& c) { c.qsb_bandwidth_hz = 0.1; }) << false;
        QTest::newRow("flutter") << with([](BandConditions& c) { c.flutter_hz = 10; }) << false;
        QTest::newRow("QRN") << with([](BandConditions& c) { c.qrn_per_second = 1; }) << false;
        QTest::newRow("QRM") << with([](BandConditions& c) { c.qrm_stations = 1; }) << false;
        QTest::newRow("filter") << with([](BandConditions& c) { c.filter_width_hz = 500; })
                                << false;
        QTest::newRow("a hand fist")
            << with([](BandConditions& c) { c.fist = Fist::typical(Fist::Kind::Hand); }) << false;
    }
    void clean_means_the_defaults()
    {
        QFETCH(BandConditions, conditions);
        QFETCH(bool, clean);
        QCOMPARE(conditions.clean(), clean);
    }

    void conditions_reach_the_scene()
    {
        const Station wanted = wanted_station();
        const BandConditions conditions = stormy();
        const Scene scene = Scene::around(wanted, conditions, 0.4, 17);
        QCOMPARE(scene.amplitude, 0.4);
        QCOMPARE(scene.seed, std::uint64_t{17});
        QCOMPARE(scene.noise, true);
        QCOMPARE(scene.snr_db, 6.0);
        QCOMPARE(scene.qrn_per_second, 2.0);
        QCOMPARE(scene.filter_width_hz, 400.0);
        QCOMPARE(scene.filter_centre_hz, 650.0);
        QCOMPARE(scene.stations.size(), std::size_t{1});
        // The wanted station comes first; qrm_is_drawn_as_promised relies on the same order when
        // it starts at index 1.
        const Station& own = scene.stations.front();
        QCOMPARE(own.text, wanted.text);
        QCOMPARE(own.pitch_hz, wanted.pitch_hz);
        QVERIFY(own.fist.kind == Fist::Kind::Bug);
        QCOMPARE(own.fist.dah_ratio, conditions.fist.dah_ratio);
        QCOMPARE(own.qsb_bandwidth_hz, 0.5);
        QCOMPARE(own.flutter_hz, 8.0);
        QVERIFY(!own.repeat);
    }

    void qrm_is_drawn_as_promised_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("expected");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("five") << 5 << 5;
        // Both ends are clamped rather than refused: 9 becomes 5 and -2 becomes 0.
        QTest::newRow("more than five: five") << 9 << 5;
        QTest::newRow("less than none: none") << -2 << 0;
    }
    void qrm_is_drawn_as_promised()
    {
        QFETCH(int, asked);
        QFETCH(int, expected);
        const Station wanted = wanted_station();
        BandConditions conditions = stormy();
        conditions.qrm_stations = asked;
        // The callers are random, so a single seed could stay inside the limits by luck; twenty
        // seeds give up to a hundred callers to check.
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            const Scene scene = Scene::around(wanted, conditions, 0.5, seed);
            QCOMPARE(static_cast<int>(scene.stations.size()), 1 + expected);
            for (std::size_t i = 1; i < scene.stations.size(); ++i) {
                const Station& qrm = scene.stations[i];
                const double offset = std::abs(qrm.pitch_hz - wanted.pitch_hz);
                // Around the wanted 620 Hz this allows 320 to 570 Hz and 670 to 920 Hz, on either
                // side and no closer than 50 Hz.
                QVERIFY2(offset >= 50 && offset <= 300, qPrintable(QString::number(offset)));
                QVERIFY(qrm.wpm >= 25 && qrm.wpm <= 45);
                // Relative to the wanted -2 dB, so from -8 to 4 dB.
                QVERIFY(std::abs(qrm.level_db - wanted.level_db) <= 6);
                QVERIFY(qrm.repeat);
                QVERIFY2(qrm.text.contains(QStringLiteral("CQ")) ||
                             qrm.text.contains(QStringLiteral("TEST")),
                         qPrintable(qrm.text));
                QCOMPARE(qrm.qsb_bandwidth_hz, conditions.qsb_bandwidth_hz);
                QCOMPARE(qrm.flutter_hz, conditions.flutter_hz);
            }
        }
    }

    // The conditions' own seed, when set, wins over the item's; the same
    // seed draws the same band.
    void the_seed_decides()
    {
        const Station wanted = wanted_station();
        BandConditions conditions = stormy();
        conditions.qrm_stations = 3;
        // Joins text and pitch of each station in scene order, so equal lists mean the same
        // callers in the same places. The wanted station's entry is alike in both lists and cannot
        // make them differ.
        const auto texts = [](const Scene& scene) {
            QStringList drawn;
            for (const Station& station : scene.stations)
                drawn << station.text + QString::number(station.pitch_hz);
            return drawn;
        };
        QCOMPARE(texts(Scene::around(wanted, conditions, 0.5, 1)),
                 texts(Scene::around(wanted, conditions, 0.5, 1)));
        QVERIFY(texts(Scene::around(wanted, conditions, 0.5, 1)) !=
                texts(Scene::around(wanted, conditions, 0.5, 2)));
        // Up to here the conditions' seed was at its default and the item's seed decided; from now
        // on 42 replaces both 1 and 2.
        conditions.seed = 42;
        const Scene first = Scene::around(wanted, conditions, 0.5, 1);
        const Scene second = Scene::around(wanted, conditions, 0.5, 2);
        QCOMPARE(first.seed, std::uint64_t{42});
        QCOMPARE(texts(first), texts(second));
        // The samples also cover what the lists leave out, such as the noise and the fading.
        QVERIFY(BandMeasure::render(first) == BandMeasure::render(second));
    }

    // The callers keep calling for as long as the scene lasts.
    void qrm_calls_until_the_end()
    {
        Station wanted = wanted_station();
        wanted.text = QStringLiteral("E");
        // The wanted station sends a single dot, so the 30 s tail holds nothing but the callers.
        // With no noise asked for, a loud sample there can only be theirs.
        BandConditions conditions;
        conditions.qrm_stations = 2;
        Scene scene = Scene::around(wanted, conditions, 0.5, 4);
        scene.tail_s = 30;
        const std::vector<std::int16_t> sound = BandMeasure::render(scene);
        // Every 3 s stretch holds some of their sound (a CQ at 25 WPM and
        // the word gap before it again last less than that).
        for (std::size_t from = 0; from + 3 * 44100 <= sound.size(); from += 3 * 44100) {
            int loud = 0;
            // The limit is about 3% of the 16-bit full scale. A keyed tone swings through zero and
            // its gaps are silent, so a stretch needs just one such sample, not a share of them.
            for (std::size_t i = from; i < from + 3 * 44100; ++i)
                loud += std::abs(sound[i]) > 1000 ? 1 : 0;
            QVERIFY2(loud > 0, qPrintable(QStringLiteral("silent from %1 s").arg(from / 44100)));
        }
    }
};

QTEST_GUILESS_MAIN(SceneAroundTest)
#include "scene_around_test.moc"
