// SPDX-License-Identifier: GPL-3.0-or-later
// What keeps a flooding peer from growing the program without end: the chat
// tab's text areas keep about their latest lines, remote tones beyond what
// the keying engine holds are dropped (and the SDL output drops tones rather
// than queue them while every channel is busy), and the connection gives up on a server that sends
// faster than the GUI thread applies what it receives.
#include "audio/sdl_audio_output.h"
#include "chat/chat_connection.h"
#include "chat/chat_protocol.h"
#include "chat/chat_tab.h"
#include "chat/cw_chat_session.h"
#include "keying/engine/keying_engine.h"
#include "program_sandbox.h"
#include "support/chat_tab_rig.h"
#include "support/fake_chat_transport.h"
#include "support/local_ports.h"
#include "watched_process.h"

#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>

#include <algorithm>

namespace {

// The chat tab on the shared rig (a keying engine that nothing drives, no
// timer running), with the remote symbols due taken in by hand.
struct Rig : ChatTabRig {
    // Both clocks past the playout's lead, and the remote symbols due by
    // then taken in (shown, decoded), as the playout timer would.
    void take_in_due_symbols()
    {
        wall.advance(CwPlayout::MIN_DELAY_SECONDS);
        monotonic.advance(CwPlayout::MIN_DELAY_SECONDS);
        session->play_due_symbols();
    }
};

constexpr double NO_SOUND_WPM = 1e300; // a symbol this fast makes no samples

} // namespace

class FloodBoundsTest : public QObject {
    Q_OBJECT
  private slots:
    void text_areas_keep_their_latest_lines_data();
    void text_areas_keep_their_latest_lines();
    void over_long_lines_are_bounded_by_characters();
    void remote_tones_beyond_the_engines_room_are_dropped();
    void sdl_output_drops_tones_while_every_channel_is_busy();
    void a_server_faster_than_the_gui_is_cut_off_and_reconnected();
};

void FloodBoundsTest::text_areas_keep_their_latest_lines_data()
{
    QTest::addColumn<QString>("area");
    QTest::newRow("RX/TX view, remote symbols") << "rx_tx";
    QTest::newRow("chat view, chat lines") << "chat";
    QTest::newRow("CW area, decoded lines") << "cw";
}

void FloodBoundsTest::text_areas_keep_their_latest_lines()
{
    QFETCH(QString, area);
    Rig rig;
    QTextEdit* view = area == "rx_tx"  ? rig.ui().rx_tx_view
                      : area == "chat" ? rig.ui().chat_view
                                       : rig.ui().cw_text;
    const int count = 10000;
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        if (area == "rx_tx")
            rig.transport->receive(FakeChatTransport::cw(n, NO_SOUND_WPM, "N"));
        else if (area == "chat")
            rig.transport->receive(FakeChatTransport::chat("N", n));
        else
            emit rig.tab->append_text_signal(area, "N: " + n + "\n");
    }
    rig.take_in_due_symbols();
    const int lines = view->document()->blockCount();
    QVERIFY2(lines >= 2000 && lines <= 3001, qPrintable(QString::number(lines)));
    // The newest lines are all there, in order, up to the last one.
    const QString text = view->toPlainText();
    const QString last = area == "chat" ? "N: 10000" : area == "cw" ? "N: 10000\n" : "10000";
    QVERIFY(text.endsWith(last));
    const QString earlier = area == "chat" ? "N: 8001\nN: 8002\n"
                            : area == "cw" ? "N: 8001\nN: 8002\n"
                                           : "8001\n8002\n";
    QVERIFY(text.contains(earlier));
    QVERIFY(!text.contains(area == "rx_tx" ? "\n5000\n" : "N: 5000\n"));
    // Nor does a hidden history of every line added and trimmed grow.
    QCOMPARE(view->document()->availableUndoSteps(), 0);
}

void FloodBoundsTest::over_long_lines_are_bounded_by_characters()
{
    Rig rig;
    const QString long_symbol(60000, '-');
    for (int i = 0; i < 100; ++i)
        rig.transport->receive(FakeChatTransport::cw(long_symbol, NO_SOUND_WPM, "N"));
    rig.take_in_due_symbols();
    QTextDocument* document = rig.ui().rx_tx_view->document();
    QVERIFY2(document->characterCount() <= 750000 + 60001,
             qPrintable(QString::number(document->characterCount())));
    QCOMPARE(document->lastBlock().text(), long_symbol);
    // The remote code sequence is bounded too, and still decodes as unknown.
    QCOMPARE(rig.session->remote_decoder().sequence.size(), 64);
}

// A remote tone goes into the keying engine's stream, which holds a bounded
// number waiting: a flood of senders at once fills it and the rest are
// dropped, not queued; every symbol is still shown, and once the stream has
// moved on, tones are taken again.
void FloodBoundsTest::remote_tones_beyond_the_engines_room_are_dropped()
{
    Rig rig;
    for (int i = 0; i < 500; ++i) {
        chat_protocol::Incoming dash = FakeChatTransport::cw("-", 20, "N");
        dash.client_id = QString::number(i);
        rig.transport->receive(dash);
    }
    rig.take_in_due_symbols();
    QCOMPARE(rig.ui().rx_tx_view->document()->blockCount(), 500);
    const Samples tone(100, 1000);
    QVERIFY(!rig.keying.engine.play_tone_at(tone, rig.monotonic.now()));
    // One block of the stream takes in what waited; the rest of the flood
    // was never kept.
    Samples block(256, 0);
    rig.keying.engine.render(block.data(), 256, rig.monotonic.now());
    rig.keying.engine.publish_pending();
    QVERIFY(std::any_of(block.begin(), block.end(), [](qint16 v) { return v != 0; }));
    QVERIFY(rig.keying.engine.play_tone_at(tone, rig.monotonic.now()));
}

void FloodBoundsTest::sdl_output_drops_tones_while_every_channel_is_busy()
{
    SdlAudioOutput output;
    if (!output.open())
        QSKIP("SDL's dummy audio driver did not open");
    QVERIFY(output.tone_channel_free());
    const Samples five_seconds(5 * AudioOutput::SAMPLE_RATE, 1000);
    for (int i = 0; i < SdlAudioOutput::CHANNELS; ++i)
        output.play_tone(five_seconds);
    QVERIFY(!output.tone_channel_free());
    for (int i = 0; i < 200; ++i)
        output.play_tone(five_seconds);
    QCOMPARE(output.tones_held(), SdlAudioOutput::CHANNELS);
}

void FloodBoundsTest::a_server_faster_than_the_gui_is_cut_off_and_reconnected()
{
    ProgramSandbox sandbox;
    QVERIFY(sandbox.make_certificate());
    const quint16 port = local_ports::free_port();
    WatchedProcess server;
    QVERIFY(
        server.start(HOSTILE_CHAT_SERVER,
                     {"--port", QString::number(port), "--cert", sandbox.cert_file(), "--key",
                      sandbox.key_file(), "--cases", "flood", "--rate", "1000", "--seconds", "5"},
                     sandbox.environment()));
    QVERIFY(
        server.wait_for([](const QList<QJsonObject>& lines) { return !lines.isEmpty(); }, 30000));

    ChatConnection::Options options;
    options.urls = {QUrl(QStringLiteral("wss://localhost:%1/").arg(port))};
    options.ca_file = sandbox.ca_file();
    options.client_id = QStringLiteral("6b1c9a52-7d3e-4f4a-9b0c-2e8f1d3a5c7e");
    options.retry_ms = 100;
    options.max_pending_bytes = 8 * 1024; // about 60 of the flood's messages
    ChatConnection connection(options);
    QStringList notices;
    int messages = 0;
    connect(&connection, &ChatTransport::notice, this, [&](const QString& key) { notices << key; });
    connect(&connection, &ChatTransport::message_received, this,
            [&](const chat_protocol::Incoming&) { ++messages; });
    connection.start();
    QTRY_VERIFY_WITH_TIMEOUT(messages > 0, 30000);
    // The GUI thread busy for a second while the flood goes on: far more than
    // the bound is received, and the connection gives up.
    QThread::msleep(1000);
    QTRY_VERIFY_WITH_TIMEOUT(notices.count("server_disconnected") == 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(notices.count("connected_server") == 2, 30000);
    QCOMPARE(notices, QStringList({"connected_server", "server_disconnected", "connected_server"}));
    // What was handed over before the cut is all applied; what came after never is.
    QVERIFY2(messages < 5000, qPrintable(QString::number(messages)));
    server.terminate();
    server.finish(10000);
    bool flood_cut_by_client = false;
    for (const QJsonObject& line : server.lines())
        if (line.value("case") == QStringLiteral("flood") &&
            line.value("ended_by") == QStringLiteral("client"))
            flood_cut_by_client = true;
    QVERIFY(flood_cut_by_client);
}

QTEST_MAIN(FloodBoundsTest)
#include "flood_bounds_test.moc"
