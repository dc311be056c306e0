// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/chat_tab_rig.h"

#include "chat/cw_chat_session.h"

#include "audio/tone.h"
#include "chat/chat_protocol.h"
#include "chat/chat_tab.h"
#include "decoder/decoder_tab.h"
#include "keying/engine/keying_engine.h"
#include "support/fake_chat_transport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <vector>

// The chat's keyer on the keying engine, with the paddle levels and the tab
// on show set by a script at exact times; each symbol's start is read off the
// sample clock, less the engine's fixed press delay.
class ChatKeyerTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void keying_data();
    void keying();
    void each_symbol_is_played_shown_and_sent();
    void hand_keying_is_sent_by_its_length();
    void own_line_through_a_busy_window_data();
    void own_line_through_a_busy_window();

  private:
    // Runs the script from 0 to end_ms and gives "symbol@ms" for each symbol
    // the chat sent.
    QStringList run(const QString& script, int end_ms);

    std::unique_ptr<ChatTabRig> rig;
};

void ChatKeyerTest::init()
{
    rig = std::make_unique<ChatTabRig>();
}

void ChatKeyerTest::cleanup()
{
    rig.reset();
}

// Script: "state@ms" steps in time order. States: d (dot paddle), a (dash
// paddle), b (both), n (none); t<index> shows another tab (0 decoder,
// 1 trainer, 2 game, 3 chat), as the main window would.
QStringList ChatKeyerTest::run(const QString& script, int end_ms)
{
    KeyingRig& keying = rig->keying;
    const std::int64_t delay = keying.engine.press_delay() * 44100.0 + 0.5;
    const double start = keying.clock.now();
    const std::int64_t origin = keying.position_of(start);
    QStringList started;
    QObject::connect(rig->tab.get(), &ChatTab::append_text_signal, rig->tab.get(),
                     [&](const QString& area, const QString& text) {
                         if (area != QStringLiteral("rx_tx"))
                             return;
                         const std::int64_t at = keying.elements.back().position - origin - delay;
                         const auto ms = std::lround(static_cast<double>(at) / 44.1);
                         started << QStringLiteral("%1@%2").arg(text).arg(ms);
                     });
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(QLatin1Char('@'));
        const double at = start + parts.at(1).toInt() / 1000.0;
        // The stream is made up to the step's time; a level read then is
        // taken by the next block.
        keying.run(std::max(0.0, at - keying.clock.now()));
        const QString state = parts.at(0);
        if (state.startsWith(QLatin1Char('t'))) {
            const int shown = state.mid(1).toInt();
            rig->tab->set_shown(shown == 3);
            if (shown == 0)
                keying.engine.set_route(KeyingEngine::Route::Decoder);
            if (shown == 1)
                keying.engine.set_route(KeyingEngine::Route::None);
            if (shown == 2)
                keying.engine.set_route(KeyingEngine::Route::Decoder);
            continue;
        }
        keying.hand.set(at, state == QStringLiteral("d") || state == QStringLiteral("b"),
                        state == QStringLiteral("a") || state == QStringLiteral("b"));
    }
    keying.run(start + end_ms / 1000.0 + keying.engine.press_delay() + 0.0001 - keying.clock.now());
    return started;
}

void ChatKeyerTest::keying_data()
{
    QTest::addColumn<int>("wpm");
    QTest::addColumn<bool>("iambic");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("end_ms");
    QTest::addColumn<QString>("expected");

    QTest::newRow("held dot at 20 wpm: a dot every 0.12 s")
        << 20 << false << "d@0" << 600 << ".@0 .@120 .@240 .@360 .@480 .@600";
    QTest::newRow("held dash at 20 wpm: a dash every 0.24 s")
        << 20 << false << "a@0" << 600 << "-@0 -@240 -@480";
    QTest::newRow("held dot at 5 wpm: a dot every 0.48 s")
        << 5 << false << "d@0" << 1000 << ".@0 .@480 .@960";
    QTest::newRow("held dash at 50 wpm: every 0.096 s, exactly")
        << 50 << false << "a@0" << 300 << "-@0 -@96 -@192 -@288";
    QTest::newRow("squeeze, iambic: alternates from a dot")
        << 20 << true << "b@0" << 720 << ".@0 -@120 .@360 -@480 .@720";
    QTest::newRow("squeeze, not iambic: dots only")
        << 20 << false << "b@0" << 360 << ".@0 .@120 .@240 .@360";
    QTest::newRow("release and squeeze again: the alternation restarts with a dot")
        << 20 << true << "b@0 n@150 b@400" << 520 << ".@0 -@120 .@400 -@520";
    QTest::newRow("a held paddle leaves the alternation alone")
        << 20 << true << "d@0 b@200" << 400 << ".@0 .@120 .@240 -@360";
    QTest::newRow("releasing does not shorten the silence after a dash")
        << 20 << false << "a@0 n@50 d@100" << 300 << "-@0 .@240";
    QTest::newRow("a press later than the allowed time starts at once")
        << 20 << false << "d@0 n@20 a@333" << 600 << ".@0 -@333 -@573";
    QTest::newRow("decoder tab current: nothing is keyed")
        << 20 << false << "t0@0 d@0" << 600 << "";
    QTest::newRow("game tab current: nothing is keyed") << 20 << true << "t2@0 b@0" << 600 << "";
    // Back on the chat, its keyer starts from rest with the paddles as they
    // are, from the first block made after the change (300 ms is within
    // block 52, which starts 294 ms after the first press sounds).
    QTest::newRow("leaving the tab stops the keyer; back, it starts afresh")
        << 20 << true << "b@0 t1@50 n@60 b@290 t3@300" << 560 << ".@0 .@294 -@414";
}

void ChatKeyerTest::keying()
{
    QFETCH(int, wpm);
    QFETCH(bool, iambic);
    QFETCH(QString, script);
    QFETCH(int, end_ms);
    QFETCH(QString, expected);

    rig->change_settings([&](KeyingSettings& set) {
        set.wpm = wpm;
        set.iambic = iambic;
    });
    rig->keying.run(0.05); // the settings reach the sound thread

    const QStringList started = run(script, end_ms);

    QCOMPARE(started.join(QLatin1Char(' ')), expected);
    // One cw message for each symbol keyed, nothing else.
    QCOMPARE(rig->transport->sent.size(), started.size());
}

void ChatKeyerTest::each_symbol_is_played_shown_and_sent()
{
    rig->change_settings([](KeyingSettings& set) {
        set.wpm = 20;
        set.frequency = 600;
        set.volume = 40;
        set.iambic = true;
    });
    rig->ui().nick_input->setText(QStringLiteral("  PY2ABC "));
    rig->keying.run(0.05);

    QCOMPARE(run(QStringLiteral("b@0 n@125"), 120).join(QLatin1Char(' ')),
             QStringLiteral(".@0 -@120"));
    rig->keying.run(0.5);

    // The messages carry the trimmed nickname, the room, the symbol and the dial's WPM.
    const QString id = rig->tab_id;
    QCOMPARE(rig->transport->sent,
             (QByteArrayList{
                 chat_protocol::write_cw(id, QStringLiteral("PY2ABC"), QStringLiteral("CW Room"),
                                         QStringLiteral("."), 20),
                 chat_protocol::write_cw(id, QStringLiteral("PY2ABC"), QStringLiteral("CW Room"),
                                         QStringLiteral("-"), 20)}));
    QCOMPARE(
        rig->transport->sent.first(),
        QByteArray("{\"type\": \"cw\", \"client_id\": \"") + id.toLatin1() +
            "\", \"nick\": \"PY2ABC\", \"room\": \"CW Room\", \"symbol\": \".\", \"wpm\": 20}");

    // One line per symbol in the RX/TX view.
    QCOMPARE(rig->ui().rx_tx_view->toPlainText(), QStringLiteral(".\n-"));

    // A sidetone per symbol in the sound stream: one unit for the dot, three
    // for the dash, at the frequency and volume of the decoder's dials, and
    // nothing more played besides.
    const KeyingRig& keying = rig->keying;
    QCOMPARE(keying.elements.size(), std::size_t(2));
    const auto sound = [&](std::size_t element, std::size_t length) {
        const auto from = keying.stream.begin() + keying.elements.at(element).position;
        return Samples(from, from + static_cast<std::ptrdiff_t>(length));
    };
    QVERIFY(sound(0, 2646) == *synthesize_tone(600, 1.2 / 20, 0.4));
    QVERIFY(sound(1, 7938) == *synthesize_tone(600, 3 * 1.2 / 20, 0.4));
    QVERIFY(rig->audio.tones().empty());

    // The local decoder took both symbols in: the letter is A once it ends.
    QCOMPARE(rig->session->local_decoder().sequence, QStringLiteral(".-"));
}

// The operator keys "CQ" at 20 WPM while this thread is busy for busy_ms at a
// time: the engine's events wait for it, and once it is free the decoders'
// tick may come before them. The own line reads each element at its start as
// the engine made it, not when this thread heard of it, so the text is whole
// however long the stalls; so it is with a straight key, whose marks are
// taken in only once they end.
void ChatKeyerTest::own_line_through_a_busy_window_data()
{
    QTest::addColumn<QString>("keyer");
    QTest::addColumn<int>("busy_ms");
    for (const char* keyer : {"basic", "straight"})
        for (int busy_ms : {0, 20, 70, 150, 300})
            QTest::addRow("%s, busy %d ms at a time", keyer, busy_ms)
                << QString::fromLatin1(keyer) << busy_ms;
}

void ChatKeyerTest::own_line_through_a_busy_window()
{
    QFETCH(QString, keyer);
    QFETCH(int, busy_ms);
    rig->change_settings([&](KeyingSettings& set) {
        set.keyer_mode = keyer_modes::from_name(keyer);
        set.wpm = 20;
    });
    rig->ui().nick_input->setText(QStringLiteral("PY2ABC"));
    KeyingRig& keying = rig->keying;
    keying.run(0.05);

    // A keyer's paddle is let go inside its element; a straight key is held
    // for the mark. Each element is pressed a hair after the keyer is free.
    const bool straight = keyer == QStringLiteral("straight");
    constexpr double UNIT = 0.06;
    struct Level {
        double at;
        bool dot;
        bool dash;
    };
    std::vector<Level> levels;
    double at = keying.clock.now() + 0.05;
    for (const QString& code : {QStringLiteral("-.-."), QStringLiteral("--.-")}) {
        for (const QChar symbol : code) {
            const double length = (symbol == QLatin1Char('.') ? 1 : 3) * UNIT;
            levels.push_back({at, symbol == QLatin1Char('.') || straight,
                              symbol == QLatin1Char('-') && !straight});
            levels.push_back({at + (straight ? length : length / 2), false, false});
            at += length + UNIT + 0.001;
        }
        at += 2 * UNIT;
    }

    keying.hold_events = true;
    double free_at = keying.clock.now();
    std::size_t next = 0;
    while (keying.clock.now() < at + 2.0) {
        for (; next < levels.size() && levels.at(next).at <= keying.clock.now(); ++next)
            keying.hand.set(levels.at(next).at, levels.at(next).dot, levels.at(next).dash);
        keying.step();
        rig->wall.set(keying.clock.now());
        if (keying.clock.now() < free_at)
            continue;
        rig->session->process_decoders();
        keying.engine.publish_pending();
        free_at = keying.clock.now() + busy_ms / 1000.0;
    }
    QCOMPARE(rig->ui().rx_tx_view->toPlainText(), QStringLiteral("-\n.\n-\n.\n-\n-\n.\n-"));
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("PY2ABC: CQ\n"));
}

QTEST_MAIN(ChatKeyerTest)
#include "chat_keyer_test.moc"

// A straight key on the chat: each mark goes out once it has ended, a dot or a
// dash by its length at the operator's own speed (here 12 WPM, the dial at
// 25), at the speed read from the keying.
void ChatKeyerTest::hand_keying_is_sent_by_its_length()
{
    rig->change_settings([](KeyingSettings& set) {
        set.wpm = 25;
        set.keyer_mode = KeyerModeKind::straight;
    });
    rig->ui().nick_input->setText(QStringLiteral("PY2ABC"));
    rig->keying.run(0.05);
    // K, R, then K again at 12 WPM (a unit of 100 ms).
    const std::vector<std::pair<int, int>> marks{{0, 300},     {400, 500},   {600, 900},
                                                 {1200, 1300}, {1400, 1700}, {1800, 1900},
                                                 {2200, 2500}, {2600, 2700}, {2800, 3100}};
    std::vector<PaddleScript::Edge> edges;
    const std::int64_t origin = rig->keying.position();
    for (const auto& [from, to] : marks) {
        edges.push_back({origin + PaddleScript::samples(from), true, false});
        edges.push_back({origin + PaddleScript::samples(to), false, false});
    }
    rig->keying.play(edges, 1.0);

    QString symbols;
    QList<double> speeds;
    for (const QByteArray& sent : rig->transport->sent) {
        const chat_protocol::Incoming cw =
            chat_protocol::read_frame(sent, false, QStringLiteral("someone else"));
        symbols += cw.symbol;
        speeds << cw.wpm;
    }
    QCOMPARE(symbols, QStringLiteral("-.-.-.-.-"));
    // The first mark is judged at the dial's speed; once the fist is known,
    // the speed read is the operator's.
    QVERIFY2(qAbs(speeds.last() - 12) <= 1, qPrintable(QString::number(speeds.last())));
}
