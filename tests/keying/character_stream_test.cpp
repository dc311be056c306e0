// SPDX-License-Identifier: GPL-3.0-or-later
// What is keyed, read as elements, characters and word spaces, the same for
// every keyer mode: the clocked modes' as their keyer grouped them, the
// hand-timed modes' as read from the operator's own marks and spaces.
#include "keying/reading/character_stream.h"

#include "decoder/morse_code.h"
#include "support/keying_rig.h"
#include "support/synthetic_fist.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

std::int64_t samples(double seconds)
{
    return static_cast<std::int64_t>(AudioOutput::SAMPLE_RATE * seconds);
}

// Everything the stream says, written down as a tab would take it.
struct Listener {
    explicit Listener(CharacterStream& stream)
    {
        QObject::connect(&stream, &CharacterStream::element_keyed,
                         [this](QChar symbol, double, double keyed_wpm, KeyingEngine::Route on) {
                             elements += symbol;
                             wpm = keyed_wpm;
                             routes << on;
                         });
        QObject::connect(&stream, &CharacterStream::character_completed,
                         [this](const QString& code, double, KeyingEngine::Route on) {
                             text += decoder_morse::decode(code);
                             routes << on;
                         });
        QObject::connect(&stream, &CharacterStream::word_space,
                         [this](double, KeyingEngine::Route on) {
                             text += QLatin1Char(' ');
                             routes << on;
                         });
    }

    QString elements;
    QString text;
    double wpm = 0;
    QList<KeyingEngine::Route> routes;
};

} // namespace

class CharacterStreamTest : public QObject {
    Q_OBJECT
  private slots:
    // The clocked modes' elements as they start, at the dial's speed, and
    // their keyer's characters, on the route that keyed them.
    void clocked_modes_give_the_keyers_characters_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<KeyingEngine::Route>("route");
        QTest::newRow("basic, decoder") << "basic" << KeyingEngine::Route::Decoder;
        QTest::newRow("basic, chat") << "basic" << KeyingEngine::Route::Chat;
        QTest::newRow("iambic A") << "iambic_a" << KeyingEngine::Route::Decoder;
        QTest::newRow("iambic B, chat") << "iambic_b" << KeyingEngine::Route::Chat;
        QTest::newRow("ultimatic") << "ultimatic" << KeyingEngine::Route::Decoder;
    }
    void clocked_modes_give_the_keyers_characters()
    {
        QFETCH(QString, mode);
        QFETCH(KeyingEngine::Route, route);
        KeyingRig rig;
        KeyingSettings settings;
        settings.wpm = 25;
        settings.keyer_mode = keyer_modes::from_name(mode);
        rig.engine.set_settings(settings);
        rig.engine.set_route(route);
        CharacterStream stream(rig.engine);
        const Listener heard(stream);
        for (const QString code : {".--.", ".-", ".-.", "..", "..."})
            rig.key_code(code);
        rig.run(0.5);
        QCOMPARE(heard.elements, QStringLiteral(".--."
                                                ".-"
                                                ".-."
                                                ".."
                                                "..."));
        QCOMPARE(heard.text, QStringLiteral("PARIS "));
        QCOMPARE(heard.wpm, 25.0);
        QCOMPARE(heard.routes.count(route), heard.routes.size());
        QCOMPARE(stream.estimated_wpm(), 0.0);
        QVERIFY(!stream.unread_mark_start());
    }

    // In the hand-timed modes characters and words come from the operator's
    // own marks and spaces, not from the dial's clock: a fist far from the
    // dial is read right, and its speed is told.
    void hand_keying_is_read_by_its_own_timing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("dial");
        QTest::addColumn<double>("wpm");
        QTest::addColumn<double>("jitter");
        const int straight = int(KeyerModeKind::straight);
        QTest::newRow("straight key, slower than the dial") << straight << 25 << 14.0 << 0.1;
        QTest::newRow("straight key, faster than the dial") << straight << 18 << 30.0 << 0.15;
        QTest::newRow("bug's dash lever, slower than the dial")
            << int(KeyerModeKind::bug) << 25 << 15.0 << 0.1;
    }
    void hand_keying_is_read_by_its_own_timing()
    {
        QFETCH(int, mode);
        QFETCH(int, dial);
        QFETCH(double, wpm);
        QFETCH(double, jitter);
        KeyingRig rig;
        KeyingSettings settings;
        settings.wpm = dial;
        settings.keyer_mode = KeyerModeKind(mode);
        rig.engine.set_settings(settings);
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        CharacterStream stream(rig.engine);
        const Listener heard(stream);
        QSignalSpy speed(&stream, &CharacterStream::speed_estimated);

        // The straight key on the dot paddle; the bug's hand-timed lever is
        // its dash paddle, so that fist keys only dashes: T, M, O.
        const bool on_dot = mode == int(KeyerModeKind::straight);
        const QString sent =
            on_dot ? QStringLiteral("PARIS CQ TEST DE KESTRUN") : QStringLiteral("TOM MOM TOT");
        SyntheticFist fist(wpm, jitter, 3.0, 7);
        std::vector<SyntheticFist::Mark> marks;
        fist.key(sent, 0.5, marks);
        std::vector<PaddleScript::Edge> edges;
        for (const SyntheticFist::Mark& mark : marks) {
            edges.push_back({samples(mark.start), on_dot, !on_dot});
            edges.push_back({samples(mark.end), false, false});
        }
        rig.play(edges, 3.0);

        QCOMPARE(heard.text.trimmed(), sent);
        QCOMPARE(heard.elements.size(), static_cast<int>(marks.size()));
        QVERIFY(!speed.isEmpty());
        QVERIFY2(std::abs(stream.estimated_wpm() - wpm) < 0.15 * wpm,
                 qPrintable(QString::number(stream.estimated_wpm())));
        QCOMPARE(heard.wpm, stream.estimated_wpm());
        // Nothing was grouped by the dial's clock as well.
        QCOMPARE(heard.text.count(' '), sent.count(' ') + 1);
    }

    // A mark that sounds is not read until it ends; a reset or another
    // route drops the hand-keyed character in progress, as the keyer's own.
    void a_sounding_mark_waits_and_a_reset_drops_the_open_character()
    {
        KeyingRig rig;
        KeyingSettings settings;
        settings.keyer_mode = KeyerModeKind::straight;
        rig.engine.set_settings(settings);
        rig.engine.set_route(KeyingEngine::Route::Decoder);
        CharacterStream stream(rig.engine);
        const Listener heard(stream);
        rig.paddle.press(true, false);
        rig.run(0.1);
        QVERIFY(stream.unread_mark_start());
        QVERIFY(heard.elements.isEmpty());
        rig.paddle.press(false, false);
        rig.run(0.05);
        QVERIFY(!stream.unread_mark_start());
        QCOMPARE(heard.elements.size(), 1);
        rig.engine.reset();
        rig.run(2.0);
        QCOMPARE(heard.text, QString());
        // Another mode starts the reading afresh.
        settings.keyer_mode = KeyerModeKind::bug;
        rig.engine.set_settings(settings);
        QCOMPARE(stream.estimated_wpm(), 0.0);
    }
};

QTEST_GUILESS_MAIN(CharacterStreamTest)
#include "character_stream_test.moc"
