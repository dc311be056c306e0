// SPDX-License-Identifier: GPL-3.0-or-later
// The keyers on the sample clock, through the timeline that drives them: the
// edges of a script at exact sample positions, the elements that start.
#include "keying/engine/keying_timeline.h"
#include "keying/engine/sidetone.h"
#include "keying/keyers/basic_keyer.h"

#include <QTest>

#include <memory>

namespace {
// A key that sounds while its dot paddle is held: the held-element path.
class HeldKey final : public KeyerMode {
  public:
    void paddles_changed(std::int64_t, bool dot, bool) override { down = dot; }
    std::optional<Element> next_element(std::int64_t, const ElementTiming&) override
    {
        if (!down)
            return std::nullopt;
        return Element{'.', 0};
    }
    void reset() override { down = false; }

  private:
    bool down = false;
};

struct Recorder final : KeyingTimeline::Sink {
    void keying_event(const KeyingEvent& event) override { events.push_back(event); }
    std::vector<KeyingEvent> events;
};

constexpr std::int64_t MS = 441; // samples per 10 ms, as script times are in 10 ms steps

// Script: "state@t" with t in 10 ms steps; states d, a, b (both), n (none).
// Returns "symbol@t" for every element, t in 10 ms steps (to one sample).
QString run(KeyerMode& keyer, int wpm, const QString& script, int end, Samples* stream = nullptr)
{
    Recorder recorder;
    KeyingTimeline timeline(recorder);
    KeyingSettings settings;
    settings.wpm = wpm;
    const Sidetone tone(settings);
    timeline.set_sidetone(&tone);
    timeline.set_keyer(&keyer);
    for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = step.split('@');
        const QString state = parts.at(0);
        timeline.edge(parts.at(1).toLongLong() * MS, state == "d" || state == "b",
                      state == "a" || state == "b", 0.0);
    }
    Samples out(static_cast<std::size_t>(end * MS), 0);
    timeline.run(out.data(), end * MS);
    if (stream)
        *stream = out;
    QStringList started;
    for (const KeyingEvent& e : recorder.events) {
        if (e.kind != KeyingEvent::Kind::ElementStarted)
            continue;
        const double steps = static_cast<double>(e.position) / MS;
        started << QStringLiteral("%1@%2").arg(QChar(e.symbol)).arg(steps, 0, 'f', 1);
    }
    return started.join(' ');
}
} // namespace

class KeyerModesTest : public QObject {
    Q_OBJECT
  private slots:
    void basic_keyer_data()
    {
        QTest::addColumn<bool>("iambic");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // 20 WPM: a unit of 6 steps of 10 ms.
        QTest::newRow("held dot: a dot every 2 units") << false << "d@0"
                                                       << ".@0.0 .@12.0 .@24.0 .@36.0";
        QTest::newRow("a tap during an element is not remembered") << false << "d@0 n@1 a@2 n@3"
                                                                   << ".@0.0";
        QTest::newRow("a press in the gap waits for it to end") << false << "d@0 n@1 a@8 n@30"
                                                                << ".@0.0 -@12.0";
        QTest::newRow("a press after the gap starts at once") << false << "d@0 n@1 a@15 n@16"
                                                              << ".@0.0 -@15.0";
        QTest::newRow("iambic squeeze alternates") << true << "b@0 n@37"
                                                   << ".@0.0 -@12.0 .@36.0";
        QTest::newRow("the basic alternation is not restarted by a release")
            << true << "b@0 n@1 b@20 n@21"
            << ".@0.0 -@20.0";
    }
    void basic_keyer()
    {
        QFETCH(bool, iambic);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        BasicKeyer keyer(iambic);
        QCOMPARE(run(keyer, 20, script, 40), expected);
    }

    void chat_basic_keyer_restarts_its_alternation_data()
    {
        QTest::addColumn<bool>("iambic");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("squeeze, iambic: alternates from a dot") << true << "b@0"
                                                                << ".@0.0 -@12.0 .@36.0";
        QTest::newRow("release and squeeze again: the alternation restarts with a dot")
            << true << "b@0 n@1 b@20 n@21"
            << ".@0.0 .@20.0";
        QTest::newRow("releasing does not shorten the silence after a dash")
            << false << "a@0 n@5 d@10 n@30"
            << "-@0.0 .@24.0";
    }
    void chat_basic_keyer_restarts_its_alternation()
    {
        QFETCH(bool, iambic);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        BasicKeyer keyer(iambic, BasicKeyer::Release::RestartsAlternation);
        QCOMPARE(run(keyer, 20, script, 40), expected);
    }

    // A held element sounds from the press to the release, and the next may
    // start at once: no gap is forced after it.
    void held_element_follows_the_paddle()
    {
        HeldKey key;
        Samples stream;
        QCOMPARE(run(key, 20, "d@0 n@5 d@5 n@7 d@20 n@21", 30, &stream), ".@0.0 .@5.0 .@20.0");
        QVERIFY(stream[1] != 0);
        QVERIFY(stream[static_cast<std::size_t>(7 * MS - 1)] != 0);
        for (std::int64_t i = 7 * MS; i < 20 * MS; ++i)
            QCOMPARE(stream[static_cast<std::size_t>(i)], std::int16_t(0));
    }
};

QTEST_GUILESS_MAIN(KeyerModesTest)
#include "keyer_modes_test.moc"
