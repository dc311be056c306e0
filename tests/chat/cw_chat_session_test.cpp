// SPDX-License-Identifier: GPL-3.0-or-later
// The chat's CW without its tab: what a symbol keyed here goes out as, how a
// remote sender's symbols are sounded and taken in at their play time, and
// what the two decoders make of both, on clocks moved by hand.
#include "chat/cw_chat_session.h"

#include "support/tab_rig.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

chat_protocol::Incoming remote_cw(const QString& symbol, qint64 t_ms)
{
    chat_protocol::Incoming cw;
    cw.kind = chat_protocol::Incoming::Kind::Cw;
    cw.symbol = symbol;
    cw.wpm = 20;
    cw.nick = QStringLiteral("DL1XYZ");
    cw.client_id = QStringLiteral("sender");
    cw.t_ms = t_ms;
    return cw;
}

} // namespace

class CwChatSessionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TabRig> rig;
    std::unique_ptr<CwChatSession> session;
    QStringList shown;
    QStringList lines;

    // Moves both clocks on together, ticking the decoders every 20 ms.
    void tick_for(double seconds)
    {
        for (double done = 0; done < seconds; done += 0.02) {
            rig->wall.advance(0.02);
            rig->clock.advance(0.02);
            session->process_decoders();
        }
    }

  private slots:
    void init()
    {
        TabRig::Options options;
        options.store_in_temporary_file = true;
        options.wall_start = 1000.0;
        rig = std::make_unique<TabRig>(options);
        session = std::make_unique<CwChatSession>(rig->keying.engine, rig->characters,
                                                  rig->operator_settings, rig->wall);
        session->set_own_nick(QStringLiteral("PY2ABC"));
        shown.clear();
        lines.clear();
        connect(session.get(), &CwChatSession::symbol_shown, this,
                [this](const QString& symbol) { shown << symbol; });
        connect(session.get(), &CwChatSession::line_decoded, this,
                [this](const QString& line) { lines << line; });
    }

    void cleanup()
    {
        session.reset();
        rig.reset();
    }

    // A keyed symbol goes out at the speed it was keyed at, kept within 5 to
    // 50 WPM (the operator's when the stream gave none), with its exact
    // start on the engine's clock in milliseconds.
    void keyed_symbols_go_out_at_their_speed_data()
    {
        QTest::addColumn<double>("keyed");
        QTest::addColumn<int>("sent");
        QTest::newRow("the dial's") << 0.0 << 20;
        QTest::newRow("read from the hand") << 22.4 << 22;
        QTest::newRow("a hand slower than 5") << 3.2 << 5;
        QTest::newRow("a hand faster than 50") << 61.0 << 50;
    }
    void keyed_symbols_go_out_at_their_speed()
    {
        QFETCH(double, keyed);
        QFETCH(int, sent);
        QSignalSpy out(session.get(), &CwChatSession::symbol_keyed);
        const double start = rig->clock.now() - 0.0125;
        session->send_symbol(QStringLiteral("-"), start,
                             keyed > 0 ? std::optional<double>(keyed) : std::nullopt);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.front().at(0).toString(), QStringLiteral("-"));
        QCOMPARE(out.front().at(1).toInt(), sent);
        QCOMPARE(out.front().at(2).toLongLong(), qint64(std::llround(start * 1000)));
        QCOMPARE(shown, QStringList{"-"});
    }

    // The own line: A keyed at 20 WPM, then a word's silence, decodes under
    // the own nickname; with decoding off nothing is written.
    void own_line_decodes_under_the_own_nickname()
    {
        session->send_symbol(QStringLiteral("."), rig->clock.now());
        tick_for(0.12); // a dot and a unit's gap
        session->send_symbol(QStringLiteral("-"), rig->clock.now());
        tick_for(2.0);
        QCOMPARE(lines.join(QString()), QStringLiteral("PY2ABC: A\n"));
        QVERIFY(session->local_decoder().current_text.isEmpty());

        lines.clear();
        session->set_decoding(false);
        session->send_symbol(QStringLiteral("."), rig->clock.now());
        tick_for(2.0);
        QVERIFY(lines.isEmpty());
    }

    // A timed sender's symbols are scheduled for a play time after they
    // came, sounded through the engine then, and shown and decoded only at
    // that time, under the sender's nickname.
    void remote_symbols_are_taken_in_at_their_play_time()
    {
        QSignalSpy scheduled(session.get(), &CwChatSession::remote_symbol_scheduled);
        const double arrival = rig->wall.now();
        session->receive_remote_symbol(remote_cw(QStringLiteral("-"), 50000));
        QCOMPARE(scheduled.size(), 1);
        const double play = scheduled.front().at(1).toDouble();
        QCOMPARE(scheduled.front().at(0).toDouble(), arrival);
        QVERIFY(play > arrival);
        QVERIFY(scheduled.front().at(2).toBool());
        QVERIFY(shown.isEmpty());
        // Not before its time,
        rig->wall.set(play - 0.001);
        session->play_due_symbols();
        QVERIFY(shown.isEmpty());
        // then at it.
        rig->wall.set(play);
        session->play_due_symbols();
        QCOMPARE(shown, QStringList{"-"});
        QCOMPARE(session->remote_sender(), QStringLiteral("DL1XYZ"));
        // Its dash followed by a dot 60 ms after its end: N.
        session->receive_remote_symbol(remote_cw(QStringLiteral("."), 50000 + 240));
        tick_for(2.5);
        QCOMPARE(lines.join(QString()), QStringLiteral("DL1XYZ: N\n"));
    }

    // The wall clock set back leaves a scheduled symbol impossibly far ahead:
    // it is taken in at once rather than waited for.
    void a_clock_set_back_takes_the_symbol_in_at_once()
    {
        session->receive_remote_symbol(remote_cw(QStringLiteral("."), 7000));
        rig->wall.set(rig->wall.now() - 3600);
        session->play_due_symbols();
        QCOMPARE(shown, QStringList{"."});
    }
};

QTEST_MAIN(CwChatSessionTest)
#include "cw_chat_session_test.moc"
