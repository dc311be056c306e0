// SPDX-License-Identifier: GPL-3.0-or-later
// The export's text reader: what is sent, what is skipped and counted, where
// the chapters start, and the one warning line.
#include "export/morse_text_reader.h"

#include <QTest>

// Table-driven checks of the reader through two entry points: the result of reading a text, and
// the warning built from that result. Each test function runs once per row of the function with
// the same name plus _data, which Qt Test calls first to fill the table. The rows share no state,
// so each stands alone and can be added or moved freely.
class MorseTextReaderTest : public QObject {
    Q_OBJECT
  private slots:
    void reads_data();
    void reads();
    void warning_data();
    void warning();
};

void MorseTextReaderTest::reads_data()
{
    // Column types must match the QFETCH types in reads(). A bare literal streamed into a row
    // becomes a QString, so the raw input needs its explicit QByteArray.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("chapters");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("skipped_characters");

    const QString none;
    QTest::newRow("letters upper-cased, digits and marks kept")
        << QByteArray("cq de k1abc/p, 73!") << none << QStringList{"CQ DE K1ABC/P, 73!"} << 0 << "";
    QTest::newRow("any run of white space is one word space")
        << QByteArray("  one\ttwo \r\n\r\n three\f\vfour  \n") << none
        << QStringList{"ONE TWO THREE FOUR"} << 0 << "";
    // Skipping é, ï, é, é gives a count of 4, while the list names only é and ï, in order of first
    // appearance.
    QTest::newRow("accents skipped and counted once each, every time")
        << QByteArray("Caf\xc3\xa9 na\xc3\xafve \xc3\xa9t\xc3\xa9") << none
        << QStringList{"CAF NAVE T"} << 4 << QString::fromUtf8("\xc3\xa9\xc3\xaf");
    QTest::newRow("a word of unknown characters leaves no double space")
        << QByteArray("A \xc3\xbc\xc3\xbc B") << none << QStringList{"A B"} << 2
        << QString::fromUtf8("\xc3\xbc");
    QTest::newRow("no lookalike letters from other scripts")
        << QByteArray("\xc4\xb1 \xc5\xbf \xd0\x90") << none << QStringList{} << 3
        << QString::fromUtf8("\xc4\xb1\xc5\xbf\xd0\x90");
    QTest::newRow("a character beyond 16 bits counts once")
        << QByteArray("OK \xf0\x9f\x98\x80") << none << QStringList{"OK"} << 1
        << QString::fromUtf8("\xf0\x9f\x98\x80");
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // escape. Both bad bytes become U+FFFD: counted twice, listed once.
    QTest::newRow("bytes that are not UTF-8 count as skipped")
        << QByteArray("AB\xff\xfe"
                      "C")
        << none << QStringList{"ABC"} << 2 << QString(QChar(0xfffd));
    QTest::newRow("a byte-order mark is no character")
        << QByteArray("\xef\xbb\xbfHI") << none << QStringList{"HI"} << 0 << "";
    QTest::newRow("prosigns in any case, alone or inside a word")
        << QByteArray("<ar> <SK> QRT<Bt>73 <kN>") << none << QStringList{"<AR> <SK> QRT<BT>73 <KN>"}
        << 0 << "";
    QTest::newRow("an unknown prosign is its letters, its brackets skipped")
        << QByteArray("<XY> <A> <ARX>") << none << QStringList{"XY A ARX"} << 6 << "<>";
    QTest::newRow("a prosign cut by a space is not one")
        << QByteArray("<A R>") << none << QStringList{"A R"} << 2 << "<>";
    QTest::newRow("empty text") << QByteArray() << none << QStringList{} << 0 << "";
    QTest::newRow("only white space") << QByteArray(" \n\t ") << none << QStringList{} << 0 << "";
    QTest::newRow("only unknown characters")
        << QByteArray("\xc3\xa9 # % \xc3\xa9") << none << QStringList{} << 4
        << QString::fromUtf8("\xc3\xa9#%");
    // The explicit size of 5 keeps the zero byte and the C after it; without it the array would
    // end at the zero.
    QTest::newRow("control characters are skipped")
        << QByteArray("A\x07"
                      "B\x00"
                      "C",
                      5)
        << none << QStringList{"ABC"} << 2 << QString::fromUtf8("\x07") + QChar(0);

    QTest::newRow("chapters start at the word and keep it")
        << QByteArray("Preface here. CHAPTER one text\nCHAPTER two") << "CHAPTER"
        << QStringList{"PREFACE HERE.", "CHAPTER ONE TEXT", "CHAPTER TWO"} << 0 << "";
    QTest::newRow("no text before the first separator: no empty chapter")
        << QByteArray("\n CHAPTER one CHAPTER two") << "CHAPTER"
        << QStringList{"CHAPTER ONE", "CHAPTER TWO"} << 0 << "";
    // Only the bare CHAPTER splits. The lower-case one would match too if the comparison came
    // after upper-casing.
    QTest::newRow("the separator is a whole word, case and all")
        << QByteArray("CHAPTERS chapter CHAPTER. x CHAPTER y") << "CHAPTER"
        << QStringList{"CHAPTERS CHAPTER CHAPTER. X", "CHAPTER Y"} << 0 << "";
    // All three signs count as skipped although they act as separators, and the empty stretch
    // between the last two makes no chapter.
    QTest::newRow("a separator without a code starts chapters all the same")
        << QByteArray("one \xc2\xa7 two \xc2\xa7 \xc2\xa7 three") << QString::fromUtf8("\xc2\xa7")
        << QStringList{"ONE", "TWO", "THREE"} << 3 << QString::fromUtf8("\xc2\xa7");
    QTest::newRow("a separator that never comes: one chapter")
        << QByteArray("just text") << "CHAPTER" << QStringList{"JUST TEXT"} << 0 << "";
}

void MorseTextReaderTest::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, chapters);
    QFETCH(int, skipped);
    QFETCH(QString, skipped_characters);

    const MorseTextReader::Result result = MorseTextReader::read(text, separator);
    // QCOMPARE returns at the first mismatch, so wrong chapters hide any error in the counts
    // below.
    QCOMPARE(QStringList(result.chapters.begin(), result.chapters.end()), chapters);
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(result.skipped_characters, skipped_characters);
}

void MorseTextReaderTest::warning_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("warning");

    QTest::newRow("nothing skipped, nothing said") << QByteArray("HELLO") << "";
    QTest::newRow("one") << QByteArray("na\xc3\xafve")
                         << QString::fromUtf8(
                                "1 character without a Morse code was skipped: \xc3\xaf");
    QTest::newRow("several, each named once")
        << QByteArray("\xc3\xa9t\xc3\xa9 \xc3\xa0 # ~")
        << QString::fromUtf8(
               "5 characters without a Morse code were skipped: \xc3\xa9 \xc3\xa0 # ~");
    QTest::newRow("unseen ones by their code point")
        << QByteArray("A\x07\x7f"
                      "B")
        << "2 characters without a Morse code were skipped: U+0007 U+007F";
    // A binary file given by mistake must not fill the screen.
    QByteArray many;
    // These 45 characters include case pairs such as U+0100 and U+0101, so they stay distinct only
    // if named as they came, not upper-cased. The spaces between them are not counted.
    for (int c = 0x100; c < 0x100 + 45; ++c)
        many += QString(QChar(c)).toUtf8() + ' ';
    QString named;
    // Each name brings its own trailing space, which is why the expected text has none between %1
    // and "and"; 45 less 40 leaves the 5.
    for (int c = 0x100; c < 0x100 + 40; ++c)
        named += QString(QChar(c)) + QLatin1Char(' ');
    QTest::newRow("at most forty named")
        << many
        << QStringLiteral("45 characters without a Morse code were skipped: %1and 5 more")
               .arg(named);
}

void MorseTextReaderTest::warning()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, warning);
    // Reads without a separator, so the warning depends on the text alone.
    QCOMPARE(MorseTextReader::read(text).warning(), warning);
}

QTEST_GUILESS_MAIN(MorseTextReaderTest)
#include "morse_text_reader_test.moc"
