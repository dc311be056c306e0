// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/chat_tab_rig.h"

#include "audio/tone.h"
#include "chat/chat_protocol.h"
#include "chat/chat_tab.h"
#include "chat/cw_chat_session.h"
#include "decoder/decoder_tab.h"
#include "support/fake_chat_transport.h"
#include "support/synthetic_fist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// The chat's two decoders and the intake of remote symbols, on the tab: what
// reaches the CW area and the RX/TX view, under which nickname, when the
// decode box is off, and what is played for a remote symbol.
class ChatTabDecoderTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void local_line_at_20_wpm();
    void both_sides_in_one_pass_remote_first();
    void empty_nickname_and_nickname_of_the_moment();
    void remote_senders_share_one_line();
    void unchecking_stops_both_sides();
    void room_change_resets_no_decoder();
    void remote_symbol_intake_data();
    void remote_symbol_intake();
    void tiny_wpm_from_the_wire_is_bounded();
    void late_tick_takes_in_due_symbols_first();
    void timed_sender_through_jitter_keeps_its_rhythm_data();
    void timed_sender_through_jitter_keeps_its_rhythm();
    void untimed_sender_through_small_jitter_reads_exactly_data();
    void untimed_sender_through_small_jitter_reads_exactly();

  private:
    // Runs the decoders' tick every 20 ms for the given seconds.
    void tick_for(double seconds);
    void remote(const QString& symbol, double wpm, const QString& nick);

    std::unique_ptr<ChatTabRig> rig;
};

void ChatTabDecoderTest::init()
{
    rig = std::make_unique<ChatTabRig>();
}

void ChatTabDecoderTest::cleanup()
{
    rig.reset();
}

// "CQ" at 20 WPM from one sender whose messages reach us 30 ms plus a jitter
// of up to 150 ms late, in order: with the sender's t, every tone starts
// exactly as far after the one before as the sender keyed it, and the letters
// decode whole; without t, gaps can only follow the arrivals, which keeps the
// letters whole for jitter below a unit (20 ms) but not for 150 ms.
void ChatTabDecoderTest::timed_sender_through_jitter_keeps_its_rhythm_data()
{
    QTest::addColumn<bool>("with_t");
    QTest::addColumn<double>("most");
    QTest::addColumn<bool>("rhythm_kept");
    QTest::addColumn<bool>("text_kept");
    QTest::newRow("with t") << true << 0.150 << true << true;
    QTest::newRow("without t, up to 20 ms") << false << 0.020 << false << true;
    QTest::newRow("without t, up to 150 ms") << false << 0.150 << false << false;
}

void ChatTabDecoderTest::timed_sender_through_jitter_keeps_its_rhythm()
{
    QFETCH(bool, with_t);
    QFETCH(double, most);
    QFETCH(bool, rhythm_kept);
    QFETCH(bool, text_kept);
    constexpr double UNIT = 0.06;
    // Up to 150 ms, scaled to the row's largest: the last dot of C is held
    // 110 ms of 150, the first dash of Q only 10, so the letter gap arrives short.
    const double jitter[] = {0.0, 0.150, 0.040, 0.110, 0.010, 0.090, 0.130, 0.060};
    struct Element {
        QString symbol;
        qint64 t_ms;
        double arrival;
    };
    QList<Element> elements;
    double t = 0;
    double arrival = 0;
    for (const QString& letter : {QStringLiteral("-.-."), QStringLiteral("--.-")}) {
        for (const QChar c : letter) {
            const qsizetype i = elements.size();
            arrival = std::max(arrival, 1000.0 + t + 0.030 + most / 0.150 * jitter[i % 8]);
            elements.append({QString(c), qRound64(50000 + t * 1000), arrival});
            t += (c == '.' ? 1 : 3) * UNIT + UNIT;
        }
        t += 2 * UNIT;
    }
    rig->wall.set(1000.0);
    qsizetype next = 0;
    for (int ms = 0; ms < 4000; ++ms) {
        rig->wall.set(1000.0 + ms / 1000.0);
        // The engine's stream made up to this millisecond, its clock on it.
        rig->keying.run_to(rig->wall.now());
        rig->monotonic.set(rig->wall.now());
        while (next < elements.size() && elements.at(next).arrival <= rig->wall.now()) {
            chat_protocol::Incoming cw = FakeChatTransport::cw(elements.at(next).symbol, 20, "N");
            cw.client_id = QStringLiteral("s");
            if (with_t)
                cw.t_ms = elements.at(next).t_ms;
            rig->transport->receive(cw);
            ++next;
        }
        rig->session->play_due_symbols();
        if (ms % CwChatSession::DECODER_MS == 0)
            rig->session->process_decoders();
    }
    const auto tones = rig->keying.sounds();
    QCOMPARE(tones.size(), std::size_t(elements.size()));
    std::int64_t worst = 0;
    for (qsizetype i = 1; i < elements.size(); ++i) {
        const std::int64_t keyed = (elements.at(i).t_ms - elements.at(i - 1).t_ms) * 441 / 10;
        const std::int64_t played =
            tones.at(std::size_t(i)).start - tones.at(std::size_t(i - 1)).start;
        worst = std::max(worst, std::abs(played - keyed));
        // Never before it arrived.
        QVERIFY(tones.at(std::size_t(i)).start >= rig->keying.position_of(elements.at(i).arrival));
    }
    // Played in the engine's stream: to the sample of the keyed spacing.
    QCOMPARE(worst <= 1, rhythm_kept);
    QCOMPARE(rig->ui().cw_text->toPlainText() == QStringLiteral("N: CQ\n"), text_kept);
}

// A sender that sends no times keys "CQ CQ DE PY2AAA K" at exact units, and
// its messages reach us 30 ms late plus a random 0..J ms (order kept), or
// with every letter gap 0.6 units longer than keyed (a sender that leaves its
// letters a little apart, or a path that holds each letter a little longer
// than the one before). The playout plays the gaps inside letters as one unit
// and the others with their arrival spacing: that spacing is the network's
// as much as the sender's, no sign of a hand, so the line is still read by
// the clock (the hand's reading would learn its unit from spaces nobody
// keyed), and the text comes out whole.
void ChatTabDecoderTest::untimed_sender_through_small_jitter_reads_exactly_data()
{
    QTest::addColumn<int>("wpm");
    QTest::addColumn<int>("jitter_ms");
    QTest::addColumn<double>("letter_drift");
    QTest::addColumn<std::uint32_t>("seed");
    for (int wpm : {10, 20, 30, 40}) {
        for (std::uint32_t seed : {1u, 2u, 3u})
            QTest::addRow("%d WPM, 0..20 ms, seed %u", wpm, seed) << wpm << 20 << 0.0 << seed;
        QTest::addRow("%d WPM, letter gaps 0.6 units long", wpm) << wpm << 0 << 0.6 << 0u;
    }
}

void ChatTabDecoderTest::untimed_sender_through_small_jitter_reads_exactly()
{
    QFETCH(int, wpm);
    QFETCH(int, jitter_ms);
    QFETCH(double, letter_drift);
    QFETCH(std::uint32_t, seed);
    const QString text = QStringLiteral("CQ CQ DE PY2AAA K");
    const double unit = 1.2 / wpm;
    const double start = rig->wall.now() + 0.1;
    std::vector<SyntheticFist::Mark> marks;
    SyntheticFist(wpm, 0.0, 3.0, seed).key(text, start, marks);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> held(0.0, jitter_ms / 1000.0);
    std::vector<double> arrivals;
    double drift = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (i > 0 && marks.at(i).start - marks.at(i - 1).end > 2 * unit)
            drift += letter_drift * unit;
        arrivals.push_back(std::max(arrivals.empty() ? 0.0 : arrivals.back(),
                                    marks.at(i).start + 0.030 + drift + held(random)));
    }
    const double end = arrivals.back() + 0.5 + 25 * unit;
    std::size_t next = 0;
    for (double now = rig->wall.now(); now < end; now += 0.001) {
        rig->wall.set(now);
        rig->keying.run_to(now);
        rig->monotonic.set(now);
        while (next < marks.size() && arrivals.at(next) <= now) {
            const bool dash = marks.at(next).end - marks.at(next).start > 2 * unit;
            chat_protocol::Incoming cw = FakeChatTransport::cw(
                dash ? QStringLiteral("-") : QStringLiteral("."), wpm, QStringLiteral("N"));
            cw.client_id = QStringLiteral("s");
            rig->transport->receive(cw);
            ++next;
        }
        rig->session->play_due_symbols();
        if (std::lround((now - start) * 1000) % CwChatSession::DECODER_MS == 0)
            rig->session->process_decoders();
    }
    QVERIFY(!rig->session->remote_decoder().reading_by_hand());
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("N: ") + text + QStringLiteral("\n"));
}

void ChatTabDecoderTest::tick_for(double seconds)
{
    const double end = rig->wall.now() + seconds;
    while (rig->wall.now() < end) {
        rig->wall.advance(CwChatSession::DECODER_MS / 1000.0);
        // The engine's stream keeps up with the wall clock (both start at
        // the same second), so remote tones are made as time passes.
        rig->keying.run_to(rig->wall.now());
        rig->session->process_decoders();
    }
}

// A plain cw from a sender, taken in at its play time: a letter starts the
// playout's lead after it came (the least, as nothing here comes late).
void ChatTabDecoderTest::remote(const QString& symbol, double wpm, const QString& nick)
{
    rig->transport->receive(FakeChatTransport::cw(symbol, wpm, nick));
    rig->wall.advance(CwPlayout::MIN_DELAY_SECONDS);
    rig->session->play_due_symbols();
}

void ChatTabDecoderTest::local_line_at_20_wpm()
{
    CwChatSession& session = *rig->session;
    rig->ui().nick_input->setText(QStringLiteral(" K1ABC "));
    const double start = rig->wall.now();
    session.send_symbol(QStringLiteral("."));
    rig->wall.set(start + 0.12);
    session.send_symbol(QStringLiteral("-"));
    const double end = start + 0.12 + 0.18;
    const double hair = 1e-6;

    rig->wall.set(end + 0.18 - hair);
    session.process_decoders();
    QVERIFY(session.local_decoder().current_text.isEmpty());
    rig->wall.set(end + 0.18 + hair);
    session.process_decoders();
    QCOMPARE(session.local_decoder().current_text, QStringLiteral("A"));
    rig->wall.set(end + 0.42 + hair);
    session.process_decoders();
    QCOMPARE(session.local_decoder().current_text, QStringLiteral("A "));
    rig->wall.set(end + 1.2 - hair);
    session.process_decoders();
    QVERIFY(rig->ui().cw_text->toPlainText().isEmpty());
    rig->wall.set(end + 1.2 + hair);
    session.process_decoders();
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("K1ABC: A\n"));
    QVERIFY(session.local_decoder().current_text.isEmpty());
}

void ChatTabDecoderTest::both_sides_in_one_pass_remote_first()
{
    rig->ui().nick_input->setText(QStringLiteral("LOCAL"));
    remote(QStringLiteral("-"), 20, QStringLiteral("FAR"));
    rig->session->send_symbol(QStringLiteral("."));
    rig->wall.advance(2.0);
    rig->session->process_decoders();
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("FAR: T\nLOCAL: E\n"));
}

void ChatTabDecoderTest::empty_nickname_and_nickname_of_the_moment()
{
    CwChatSession& session = *rig->session;
    rig->ui().nick_input->clear();
    session.send_symbol(QStringLiteral("."));
    tick_for(1.5);
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral(": E\n"));

    // The local line takes the field's text when it is written, not when keyed.
    rig->ui().nick_input->setText(QStringLiteral("FIRST"));
    session.send_symbol(QStringLiteral("-"));
    tick_for(0.5);
    rig->ui().nick_input->setText(QStringLiteral("  SECOND "));
    tick_for(1.0);
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral(": E\nSECOND: T\n"));
}

void ChatTabDecoderTest::remote_senders_share_one_line()
{
    remote(QStringLiteral("."), 20, QStringLiteral("AAA"));
    rig->wall.advance(0.12);
    remote(QStringLiteral("-"), 20, QStringLiteral("BBB"));
    QCOMPARE(rig->session->remote_sender(), QStringLiteral("BBB"));
    tick_for(0.4);
    // ".-" from two senders made one letter; a slower third sender joins the line.
    remote(QStringLiteral("-"), 10, QStringLiteral("CCC"));
    rig->wall.advance(0.36 + 0.12);
    remote(QStringLiteral("-"), 10, QStringLiteral("CCC"));
    // At 10 WPM the line needs 2.4 s of silence: at 2 s it is not written yet.
    tick_for(2.0 + 0.36);
    QVERIFY(rig->ui().cw_text->toPlainText().isEmpty());
    tick_for(0.5);
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("CCC: AM\n"));
}

void ChatTabDecoderTest::unchecking_stops_both_sides()
{
    CwChatSession& session = *rig->session;
    rig->ui().nick_input->setText(QStringLiteral("ME"));
    rig->ui().decode_checkbox->setChecked(false);

    remote(QStringLiteral("."), 20, QStringLiteral("YOU"));
    session.send_symbol(QStringLiteral("-"));
    tick_for(5.0);
    remote(QStringLiteral("-"), 20, QStringLiteral("YOU"));
    session.send_symbol(QStringLiteral("-"));
    tick_for(5.0);

    // Nothing decoded, but everything shown, played and sent (the local
    // symbols' sidetone is the keying engine's, made in the stream).
    QVERIFY(rig->ui().cw_text->toPlainText().isEmpty());
    QCOMPARE(rig->ui().rx_tx_view->toPlainText(), QStringLiteral(".\n-\n-\n-"));
    QCOMPARE(rig->keying.sounds().size(), std::size_t(2));
    QCOMPARE(rig->transport->sent.size(), 2);
    QCOMPARE(session.remote_decoder().sequence, QStringLiteral(".-"));
    QCOMPARE(session.local_decoder().sequence, QStringLiteral("--"));

    // Checked again: each side's whole sequence is read as one code (".-" is
    // A, where two separate letters would have been "E T").
    rig->ui().decode_checkbox->setChecked(true);
    session.process_decoders();
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("YOU: A\nME: M\n"));
}

void ChatTabDecoderTest::room_change_resets_no_decoder()
{
    CwChatSession& session = *rig->session;
    rig->ui().nick_input->setText(QStringLiteral("ME"));
    remote(QStringLiteral("-"), 20, QStringLiteral("YOU"));
    session.send_symbol(QStringLiteral("."));
    tick_for(0.3);
    rig->ui().room_combo->setCurrentIndex(6);
    QVERIFY(rig->ui().cw_text->toPlainText().isEmpty());
    tick_for(1.5);
    // The unfinished lines carry over into the emptied CW area.
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("ME: E\nYOU: T\n"));
}

void ChatTabDecoderTest::remote_symbol_intake_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<int>("samples"); // -1: no tone
    QTest::addColumn<QString>("sequence");

    QTest::newRow("dot at 20 wpm") << "." << 20.0 << 2646 << ".";
    QTest::newRow("dash at 10 wpm") << "-" << 10.0 << 15876 << "-";
    QTest::newRow("other text: a dash, shown as it came") << "x" << 20.0 << 7938 << "x";
    QTest::newRow("empty text: a dash, adds nothing to the sequence") << "" << 20.0 << 7938 << "";
    QTest::newRow("1 wpm dash: 3.6 s, truncated") << "-" << 1.0 << 158759 << "-";
    QTest::newRow("tiny wpm: the tone stops at 3.6 s") << "-" << 1e-6 << 158759 << "-";
    QTest::newRow("half a wpm dot: 1.2 s, as at 1 wpm") << "." << 0.5 << 52920 << ".";
    QTest::newRow("negative wpm: held at the bound too") << "-" << -20.0 << 158759 << "-";
    QTest::newRow("huge wpm: too short to sound") << "." << 1e12 << -1 << ".";
}

void ChatTabDecoderTest::remote_symbol_intake()
{
    QFETCH(QString, symbol);
    QFETCH(double, wpm);
    QFETCH(int, samples);
    QFETCH(QString, sequence);

    // Taken in on any tab, with the decode box off, at the decoder's tone.
    rig->tab->set_shown(false);
    rig->keying.engine.set_route(KeyingEngine::Route::Decoder);
    rig->ui().decode_checkbox->setChecked(false);
    rig->change_settings([](KeyingSettings& set) {
        set.frequency = 800;
        set.volume = 100;
    });

    const double now = rig->wall.now();
    remote(symbol, wpm, QStringLiteral("DL1XYZ"));

    QCOMPARE(rig->session->remote_sender(), QStringLiteral("DL1XYZ"));
    QCOMPARE(rig->session->remote_decoder().sequence, sequence);
    // The decoder times the symbol at the speed sent, bound or no bound.
    const double unit = 1.2 / wpm;
    QCOMPARE(rig->session->remote_decoder().letter_timeout, 3 * unit);
    QCOMPARE(rig->session->remote_decoder().last_symbol_time,
             now + CwPlayout::MIN_DELAY_SECONDS +
                 (symbol == QStringLiteral(".") ? unit : 3 * unit));
    QCOMPARE(rig->ui().rx_tx_view->document()->blockCount(), 1);
    QCOMPARE(rig->ui().rx_tx_view->toPlainText(), symbol);

    rig->keying.run(4.0);
    const auto tones = rig->keying.sounds();
    if (samples < 0) {
        QVERIFY(tones.empty());
        return;
    }
    // The tone in the stream is the very tone the program makes, sample for
    // sample (its first sample, the sine's zero, is silent).
    QCOMPARE(tones.size(), std::size_t(1));
    const Samples expected =
        *synthesize_tone(800, chat_protocol::remote_symbol_seconds(symbol, wpm), 1.0);
    QCOMPARE(expected.size(), std::size_t(samples));
    const auto lead = std::find_if(expected.begin(), expected.end(), [](qint16 v) { return v; }) -
                      expected.begin();
    const auto start = static_cast<std::size_t>(tones.front().start - lead);
    QVERIFY(std::equal(expected.begin(), expected.end(), rig->keying.stream.begin() + start));
    // Full volume: the crest of the sine reaches the top of the range.
    QVERIFY(*std::max_element(expected.begin(), expected.end()) > 32600);
}

void ChatTabDecoderTest::tiny_wpm_from_the_wire_is_bounded()
{
    // Read as the connection reads it: the frame's speed is a millionth of a WPM.
    const chat_protocol::Incoming message = chat_protocol::read_frame(
        R"({"type": "cw", "client_id": "peer", "symbol": "-", "wpm": 0.000001, "nick": "Z"})",
        false, rig->tab_id);
    QCOMPARE(message.kind, chat_protocol::Incoming::Kind::Cw);
    const double now = rig->wall.now();
    rig->transport->receive(message);
    rig->wall.advance(CwPlayout::MIN_DELAY_SECONDS);
    rig->session->play_due_symbols();

    // A 3.6 s tone rather than an hours-long one, and a decoder that finishes
    // the letter within seconds.
    rig->keying.run(4.0);
    const auto tones = rig->keying.sounds();
    QCOMPARE(tones.size(), std::size_t(1));
    QVERIFY(tones.front().length <= std::int64_t(3.6 * 44100));
    QVERIFY(rig->session->remote_decoder().last_symbol_time <=
            now + CwPlayout::MIN_DELAY_SECONDS + 3.6);
    rig->wall.advance(3.6 + 24.0 + 0.1);
    rig->session->process_decoders();
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("Z: T\n"));
}

// The decoders' tick can run late, after the playout timer was due: the
// symbol due by then is taken in before the silence is judged, or the gap
// before it would read as the end of a letter ("-." is N, not T and E).
void ChatTabDecoderTest::late_tick_takes_in_due_symbols_first()
{
    // A timed sender's first burst: each symbol plays 400 ms after it came,
    // keyed one unit apart.
    const double start = rig->wall.now();
    const auto send = [this](const QString& symbol, qint64 t_ms) {
        chat_protocol::Incoming cw = FakeChatTransport::cw(symbol, 20, QStringLiteral("FAR"));
        cw.client_id = QStringLiteral("far");
        cw.t_ms = t_ms;
        rig->transport->receive(cw);
    };
    send(QStringLiteral("-"), 5000);
    rig->wall.set(start + 0.24);
    send(QStringLiteral("."), 5240);
    rig->wall.set(start + 0.40);
    rig->session->play_due_symbols();
    QCOMPARE(rig->session->remote_decoder().sequence, QStringLiteral("-"));
    // Nothing took the dot in at its time (0.64 s); the tick comes over three
    // units after the dash ended (0.58 s).
    rig->wall.set(start + 0.58 + 0.18 + 0.01);
    rig->session->process_decoders();
    QCOMPARE(rig->session->remote_decoder().sequence, QStringLiteral("-."));
    tick_for(2.0);
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("FAR: N\n"));
}

QTEST_MAIN(ChatTabDecoderTest)
#include "chat_tab_decoder_test.moc"
