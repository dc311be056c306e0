#include "chat_tab_rig.h"

#include "audio/tone.h"
#include "chat/chat_protocol.h"
#include "chat/chat_tab.h"
#include "decoder/decoder_tab.h"
#include "support/fake_chat_transport.h"

#include <QCheckBox>
#include <QDial>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <cmath>

// The chat's keyer driven tick by tick (5 ms) over a hand-moved wall clock,
// with the paddle flags and the current tab set by a script.
class ChatKeyerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keying_data();
    void keying();
    void each_symbol_is_played_shown_and_sent();

private:
    // Runs the script from 0 to end_ms and gives "symbol@ms" for each start.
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
// paddle), b (both), n (none); t<index> makes another tab current.
QStringList ChatKeyerTest::run(const QString& script, int end_ms)
{
    QList<QPair<int, QString>> steps;
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(QLatin1Char('@'));
        steps.append({parts.at(1).toInt(), parts.at(0)});
    }
    const double start = rig->wall.now();
    QStringList started;
    QObject::connect(rig->tab.get(), &ChatTab::append_text_signal, rig->tab.get(),
                     [&](const QString& area, const QString& text) {
                         if (area != QStringLiteral("rx_tx"))
                             return;
                         const auto ms = std::lround((rig->wall.now() - start) * 1000.0);
                         started << QStringLiteral("%1@%2").arg(text).arg(ms);
                     });
    qsizetype next = 0;
    for (int ms = 0; ms <= end_ms; ms += ChatTab::KEYER_MS) {
        for (; next < steps.size() && steps.at(next).first <= ms; ++next) {
            const QString state = steps.at(next).second;
            if (state.startsWith(QLatin1Char('t'))) {
                rig->current_tab = state.mid(1).toInt();
                continue;
            }
            rig->decoder->raw_dot = state == QStringLiteral("d") || state == QStringLiteral("b");
            rig->decoder->raw_dash = state == QStringLiteral("a") || state == QStringLiteral("b");
        }
        rig->wall.set(start + ms / 1000.0);
        rig->tab->process_local_keyer();
    }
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
    QTest::newRow("held dash at 50 wpm: every 0.096 s, at the first tick after")
        << 50 << false << "a@0" << 300 << "-@0 -@100 -@200 -@300";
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
        << 20 << false << "d@0 n@20 a@333" << 600 << ".@0 -@335 -@575";
    QTest::newRow("decoder tab current: nothing is keyed") << 20 << false << "t0@0 d@0" << 600 << "";
    QTest::newRow("game tab current: nothing is keyed") << 20 << true << "t2@0 b@0" << 600 << "";
    QTest::newRow("leaving the tab freezes the keyer, alternation kept")
        << 20 << true << "b@0 t1@50 n@60 b@290 t3@300" << 560 << ".@0 -@300 .@540";
}

void ChatKeyerTest::keying()
{
    QFETCH(int, wpm);
    QFETCH(bool, iambic);
    QFETCH(QString, script);
    QFETCH(int, end_ms);
    QFETCH(QString, expected);

    rig->decoder->wpm_dial->setValue(wpm);
    rig->decoder->iambic_check->setChecked(iambic);

    const QStringList started = run(script, end_ms);

    QCOMPARE(started.join(QLatin1Char(' ')), expected);
    // One cw message for each symbol keyed, nothing else.
    QCOMPARE(rig->transport->sent.size(), started.size());
}

void ChatKeyerTest::each_symbol_is_played_shown_and_sent()
{
    rig->decoder->wpm_dial->setValue(20);
    rig->decoder->freq_dial->setValue(600);
    rig->decoder->vol_dial->setValue(40);
    rig->decoder->iambic_check->setChecked(true);
    rig->tab->nick_input->setText(QStringLiteral("  PY2ABC "));

    QCOMPARE(run(QStringLiteral("b@0"), 120).join(QLatin1Char(' ')), QStringLiteral(".@0 -@120"));

    // The messages carry the trimmed nickname, the room, the symbol and the dial's WPM.
    const QString id = rig->tab->client_id;
    QCOMPARE(rig->transport->sent,
             (QByteArrayList{
                 chat_protocol::write_cw(id, QStringLiteral("PY2ABC"), QStringLiteral("CW Room"),
                                         QStringLiteral("."), 20),
                 chat_protocol::write_cw(id, QStringLiteral("PY2ABC"), QStringLiteral("CW Room"),
                                         QStringLiteral("-"), 20)}));
    QCOMPARE(rig->transport->sent.first(),
             QByteArray("{\"type\": \"cw\", \"client_id\": \"") + id.toLatin1() +
                 "\", \"nick\": \"PY2ABC\", \"room\": \"CW Room\", \"symbol\": \".\", \"wpm\": 20}");

    // One line per symbol in the RX/TX view.
    QCOMPARE(rig->tab->rx_tx_view->toPlainText(), QStringLiteral(".\n-"));

    // A sidetone per symbol: one unit for the dot, three for the dash, at the
    // frequency and volume of the decoder's dials.
    const auto tones = rig->audio.tones();
    QCOMPARE(tones.size(), std::size_t(2));
    QCOMPARE(tones.at(0).samples.size(), std::size_t(2646));
    QCOMPARE(tones.at(1).samples.size(), std::size_t(7938));
    QVERIFY(tones.at(0).samples == *synthesize_tone(600, 1.2 / 20, 0.4));
    QVERIFY(tones.at(1).samples == *synthesize_tone(600, 3 * 1.2 / 20, 0.4));

    // The local decoder took both symbols in: the letter is A once it ends.
    QCOMPARE(rig->tab->local_side.sequence, QStringLiteral(".-"));
}

QTEST_MAIN(ChatKeyerTest)
#include "chat_keyer_test.moc"
