// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_morse.h"
#include "chat/cw_line_decoder.h"
#include "support/synthetic_fist.h"

#include <QTest>

// One decoder side, driven by hand-chosen times: the letter, word and line
// thresholds, the chat's own table, and the shapes of the finished line.
class CwLineDecoderTest : public QObject {
    Q_OBJECT

  private:
    static constexpr double START = 1000.0;
    // Far below a 20 ms tick, far above the rounding of the times involved.
    static constexpr double HAIR = 1e-6;

  private slots:
    void thresholds_data();
    void thresholds();
    void late_tick_finishes_letter_word_and_line_at_once();
    void table_data();
    void table();
    void line_shapes_data();
    void line_shapes();
    void odd_symbols_data();
    void odd_symbols();
    void hand_timing_data();
    void hand_timing();
};

void CwLineDecoderTest::hand_timing_data()
{
    QTest::addColumn<double>("jitter");
    QTest::addColumn<bool>("by_hand");
    QTest::newRow("a keyer: whole units, read by the clock") << 0.0 << false;
    QTest::newRow("a hand, 25 % off: read by its own unit") << 0.25 << true;
    QTest::newRow("a hand, 30 % off: read by its own unit") << 0.30 << true;
}

// A sender at 20 WPM whose every space strays by up to the jitter: the spaces
// inside letters and between them overlap the clock's thresholds, so only a
// decoder that learns the sender's unit reads the letters whole.
void CwLineDecoderTest::hand_timing()
{
    QFETCH(double, jitter);
    QFETCH(bool, by_hand);
    const QString sent = QStringLiteral("CQ CQ DE PY2KES PSE K");
    SyntheticFist fist(20.0, jitter, 3.0, 5);
    std::vector<SyntheticFist::Mark> marks;
    fist.key(sent, START, marks);
    CwLineDecoder side;
    QString lines;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const bool dash = marks[i].end - marks[i].start > 2 * 0.06;
        // The silence that ends as this symbol starts is judged first, as
        // the chat does: an exact letter space ends between two ticks.
        lines += side.pass(marks[i].start + HAIR, QStringLiteral("OP"));
        side.add_symbol(dash ? QStringLiteral("-") : QStringLiteral("."), marks[i].start, 20.0);
        const double next = i + 1 < marks.size() ? marks[i + 1].start : marks[i].end + 5.0;
        for (double t = marks[i].start + 0.02; t < next; t += 0.02)
            lines += side.pass(t, QStringLiteral("OP"));
    }
    QCOMPARE(side.reading_by_hand(), by_hand);
    QCOMPARE(lines, QStringLiteral("OP: ") + sent + QStringLiteral("\n"));
}

void CwLineDecoderTest::thresholds_data()
{
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("after_end");
    QTest::addColumn<QString>("text_after_pass");
    QTest::addColumn<QString>("line");

    // A dash "-" (T) ending at START + 3 units; times counted from its end.
    QTest::newRow("20 wpm: no letter just before 0.18 s") << 20.0 << 0.18 - HAIR << ""
                                                          << "";
    QTest::newRow("20 wpm: letter at 0.18 s") << 20.0 << 0.18 + HAIR << "T"
                                              << "";
    QTest::newRow("20 wpm: no blank just before 0.42 s") << 20.0 << 0.42 - HAIR << "T"
                                                         << "";
    QTest::newRow("20 wpm: blank at 0.42 s") << 20.0 << 0.42 + HAIR << "T "
                                             << "";
    QTest::newRow("20 wpm: no line just before 1.2 s") << 20.0 << 1.2 - HAIR << "T "
                                                       << "";
    QTest::newRow("20 wpm: line at 1.2 s") << 20.0 << 1.2 + HAIR << ""
                                           << "OP: T\n";
    QTest::newRow("5 wpm: no letter at 0.7 s") << 5.0 << 0.7 << ""
                                               << "";
    QTest::newRow("5 wpm: letter at 0.72 s") << 5.0 << 0.72 + HAIR << "T"
                                             << "";
    QTest::newRow("5 wpm: line at 4.8 s") << 5.0 << 4.8 + HAIR << ""
                                          << "OP: T\n";
    QTest::newRow("fractional 12.5 wpm: letter at 0.288 s") << 12.5 << 0.288 + HAIR << "T"
                                                            << "";
}

void CwLineDecoderTest::thresholds()
{
    QFETCH(double, wpm);
    QFETCH(double, after_end);
    QFETCH(QString, text_after_pass);
    QFETCH(QString, line);

    CwLineDecoder side;
    side.add_symbol(QStringLiteral("-"), START, wpm);
    const double end = START + 3 * 1.2 / wpm;
    QCOMPARE(side.last_symbol_time, end);

    // Walk up to the moment in 20 ms ticks, as the timer would, then land on it.
    QString written;
    for (double t = end; t < end + after_end; t += 0.02)
        written += side.pass(t, QStringLiteral("OP"));
    written += side.pass(end + after_end, QStringLiteral("OP"));

    QCOMPARE(written, line);
    QCOMPARE(side.current_text, text_after_pass);
    QCOMPARE(side.sequence.isEmpty(), !text_after_pass.isEmpty() || !line.isEmpty());
}

void CwLineDecoderTest::late_tick_finishes_letter_word_and_line_at_once()
{
    CwLineDecoder side;
    side.add_symbol(QStringLiteral("."), START, 20);
    side.add_symbol(QStringLiteral("-"), START + 0.12, 20);
    // The first tick comes only after 2 s: one pass does all three steps.
    QCOMPARE(side.pass(START + 2.0, QStringLiteral("PY2XX")), QStringLiteral("PY2XX: A\n"));
    QVERIFY(side.sequence.isEmpty());
    QVERIFY(side.current_text.isEmpty());
    // Nothing more to write afterwards.
    QCOMPARE(side.pass(START + 10.0, QStringLiteral("PY2XX")), QString());
}

void CwLineDecoderTest::table_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("character");

    QTest::newRow("A") << ".-"
                       << "A";
    QTest::newRow("Q") << "--.-"
                       << "Q";
    QTest::newRow("Y") << "-.--"
                       << "Y";
    QTest::newRow("Z") << "--.."
                       << "Z";
    QTest::newRow("0") << "-----"
                       << "0";
    QTest::newRow("5") << "....."
                       << "5";
    QTest::newRow("9") << "----."
                       << "9";
    // The decoder tab knows these; the chat's table stops at letters and digits.
    QTest::newRow("question mark is unknown here") << "..--.."
                                                   << "\u25A1";
    QTest::newRow("full stop is unknown here") << ".-.-.-"
                                               << "\u25A1";
    QTest::newRow("slash is unknown here") << "-..-."
                                           << "\u25A1";
    QTest::newRow("six dots") << "......"
                              << "\u25A1";
}

void CwLineDecoderTest::table()
{
    QFETCH(QString, sequence);
    QFETCH(QString, character);

    QCOMPARE(chat_morse::table().size(), 36);
    CwLineDecoder side;
    double t = START;
    for (const QChar symbol : sequence) {
        side.add_symbol(QString(symbol), t, 20);
        t = side.last_symbol_time + 0.06;
    }
    QCOMPARE(side.pass(side.last_symbol_time + 1.3, QStringLiteral("X")),
             QStringLiteral("X: ") + character + QStringLiteral("\n"));
}

void CwLineDecoderTest::line_shapes_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QStringList>("words"); // letters as sequences, words split by a long pause
    QTest::addColumn<QString>("line");

    QTest::newRow("empty nickname") << "" << QStringList{". ."} << ": EE\n";
    QTest::newRow("two words, one blank between")
        << "K1ABC" << QStringList{"-.-. --.-", "-.. ."} << "K1ABC: CQ DE\n";
    QTest::newRow("markup in the nickname stays text")
        << "<b>x</b>" << QStringList{"..."} << "<b>x</b>: S\n";
}

void CwLineDecoderTest::line_shapes()
{
    QFETCH(QString, nick);
    QFETCH(QStringList, words);
    QFETCH(QString, line);

    CwLineDecoder side;
    double t = START;
    QString written;
    for (const QString& word : words) {
        for (const QString& letter : word.split(QLatin1Char(' '))) {
            for (const QChar symbol : letter) {
                side.add_symbol(QString(symbol), t, 20);
                t = side.last_symbol_time + 0.06;
            }
            // 0.2 s of silence: the letter ends, the word does not.
            t = side.last_symbol_time + 0.2;
            written += side.pass(t, nick);
        }
        // Half a second more: the word ends, the line does not.
        t = side.last_symbol_time + 0.5;
        written += side.pass(t, nick);
    }
    QVERIFY(written.isEmpty());
    QCOMPARE(side.pass(side.last_symbol_time + 1.2 + HAIR, nick), line);
}

void CwLineDecoderTest::odd_symbols_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("length");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("line");

    QTest::newRow("dot is one unit") << "." << 0.06 << "."
                                     << "N: E\n";
    QTest::newRow("dash is three units") << "-" << 0.18 << "-"
                                         << "N: T\n";
    QTest::newRow("other text is timed as a dash, kept as it came") << "x" << 0.18 << "x"
                                                                    << "N: \u25A1\n";
    QTest::newRow("empty text is timed as a dash, adds nothing") << "" << 0.18 << ""
                                                                 << "";
    QTest::newRow("over-long text is kept to the bound, still unknown")
        << QString(100000, '.') << 0.18 << QString(CwLineDecoder::MAX_SEQUENCE_LENGTH, '.')
        << "N: \u25A1\n";
}

void CwLineDecoderTest::odd_symbols()
{
    QFETCH(QString, symbol);
    QFETCH(double, length);
    QFETCH(QString, sequence);
    QFETCH(QString, line);

    CwLineDecoder side;
    side.add_symbol(symbol, START, 20);
    QCOMPARE(side.last_symbol_time, START + length);
    QCOMPARE(side.letter_timeout, 3 * 1.2 / 20);
    QCOMPARE(side.sequence, sequence);
    QCOMPARE(side.pass(START + 5.0, QStringLiteral("N")), line);
}

QTEST_APPLESS_MAIN(CwLineDecoderTest)
#include "cw_line_decoder_test.moc"
