// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/morse_code.h"
#include "training/training_morse.h"

#include <QSet>
#include <QTest>

// The training table and group list: contents, order and both lookups.
class TrainingMorseTest : public QObject {
    Q_OBJECT

  private slots:
    // Both sides are built as flat lists of characters, so one comparison covers membership, order
    // and repeats. The codes play no part here.
    void table_holds_letters_digits_then_punctuation_in_order()
    {
        const auto& table = training_morse::table();
        QStringList characters;
        for (const auto& entry : table)
            characters << entry.first;
        QStringList expected;
        // Relies on A to Z being consecutive character values, as they are in ASCII; the digit
        // loop below rests on the same for 0 to 9.
        for (char c = 'A'; c <= 'Z'; ++c)
            expected << QString(QLatin1Char(c));
        for (char c = '0'; c <= '9'; ++c)
            expected << QString(QLatin1Char(c));
        expected << "."
                 << ","
                 << "?"
                 << "/"
                 << "="
                 << "+"
                 << "@"
                 << ":"
                 << ";"
                 << "-"
                 << "("
                 << ")";
        // Comparing whole lists means that adding, dropping or moving a table entry needs the same
        // change in the expected list.
        QCOMPARE(characters, expected);
    }

    // The decoder's table is written independently; every training entry must
    // stand there with the same code, which catches a mistyped code here.
    void every_code_agrees_with_the_decoder_table()
    {
        const auto& decoder = decoder_morse::reverse_table();
        // The check runs one way: the decoder may hold characters that training lacks, such as
        // "!", without failing here.
        for (const auto& [character, code] : training_morse::table())
            QCOMPARE(decoder.value(character), code);
    }

    // Qt Test pairs this with punctuation_codes() by the _data suffix and runs that slot once per
    // row. The codes are written out by hand, so they check the table without relying on the
    // decoder.
    void punctuation_codes_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("code");
        QTest::newRow("full stop") << "."
                                   << ".-.-.-";
        QTest::newRow("comma") << ","
                               << "--..--";
        QTest::newRow("question") << "?"
                                  << "..--..";
        QTest::newRow("slash") << "/"
                               << "-..-.";
        QTest::newRow("equals") << "="
                                << "-...-";
        QTest::newRow("plus") << "+"
                              << ".-.-.";
        QTest::newRow("at") << "@"
                            << ".--.-.";
        QTest::newRow("colon") << ":"
                               << "---...";
        QTest::newRow("semicolon") << ";"
                                   << "-.-.-.";
        QTest::newRow("hyphen") << "-"
                                << "-....-";
        // This code is the closing parenthesis's without its final dash, so only a match on the
        // full code tells the two apart.
        QTest::newRow("open parenthesis") << "("
                                          << "-.--.";
        QTest::newRow("close parenthesis") << ")"
                                           << "-.--.-";
    }

    void punctuation_codes()
    {
        QFETCH(QString, character);
        QFETCH(QString, code);
        // The expected code is wrapped in an optional, so an absent result fails the comparison
        // instead of being dereferenced.
        QCOMPARE(training_morse::code_for(character), std::optional<QString>(code));
    }

    // A code shared by two characters would shrink the set, and the inverse lookup could return
    // only one of them.
    void codes_are_distinct_and_read_back()
    {
        QSet<QString> codes;
        for (const auto& [character, code] : training_morse::table()) {
            codes.insert(code);
            QCOMPARE(training_morse::character_for(code), std::optional<QString>(character));
        }
        // 26 letters, 10 digits and 12 punctuation marks make 48, so this number changes with the
        // table.
        QCOMPARE(codes.size(), 48);
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("code"); // empty: absent
        QTest::newRow("upper case") << "Q"
                                    << "--.-";
        QTest::newRow("lower case is upper-cased") << "q"
                                                   << "--.-";
        QTest::newRow("digit") << "0"
                               << "-----";
        QTest::newRow("punctuation only in the decoder's table") << "!"
                                                                 << "";
        QTest::newRow("quote only in the decoder's table") << "\""
                                                           << "";
        QTest::newRow("space") << " "
                               << "";
        QTest::newRow("empty") << ""
                               << "";
        // AR is in the group list, yet code_for() takes single characters only.
        QTest::newRow("a group is not a character") << "AR"
                                                    << "";
        QTest::newRow("accented letter") << "\u00c9"
                                         << "";
    }

    void lookups()
    {
        QFETCH(QString, character);
        QFETCH(QString, code);
        const auto found = training_morse::code_for(character);
        // An empty code column stands for "no result", so the optional itself must be empty; one
        // holding an empty string would fail.
        if (code.isEmpty())
            QVERIFY(!found);
        else
            QCOMPARE(found, std::optional<QString>(code));
    }

    void inverse_lookup_of_unknown_codes_is_absent()
    {
        QVERIFY(!training_morse::character_for(QString()));
        QVERIFY(!training_morse::character_for("-.-.--")); // "!" of the decoder only
        QVERIFY(!training_morse::character_for("........"));
        // A known code must still be found, so a lookup that always came back empty could not pass
        // this test.
        QCOMPARE(training_morse::character_for(".-.-."), std::optional<QString>("+"));
    }

    void common_groups_in_order_and_made_of_table_letters()
    {
        const QStringList expected = {"CQ",  "DE",  "K",   "KN",  "AR",  "SK",  "BT", "QTH", "RST",
                                      "QRZ", "QSL", "QRP", "QRO", "QRN", "QRM", "HI", "PSE", "TNX"};
        QCOMPARE(training_morse::common_groups(), expected);
        for (const QString& group : expected) {
            for (const QChar letter : group) {
                // Digits and punctuation also have codes, so the lookup below would accept them;
                // this check keeps groups to letters.
                QVERIFY(letter.isLetter());
                QVERIFY(training_morse::code_for(QString(letter)));
            }
        }
    }
};

// No application object is created, as these tests use neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TrainingMorseTest)
#include "training_morse_test.moc"
