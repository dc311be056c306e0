// SPDX-License-Identifier: GPL-3.0-or-later
// The chat's wire format: the exact bytes the client writes, and what every
// kind of received frame turns into.
#include "chat/chat_protocol.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using chat_protocol::Incoming;
using Kind = Incoming::Kind;

namespace {

// Passed to read_frame as the client's own id in each row. It holds letters in lower case, so its
// upper-case copy is a different string, which one row below relies on.
const QString OWN_ID = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Fields other than the kind stay at their defaults. For Failure and Ignored rows, reads_frames
// therefore also checks that no nick, message, symbol, room count or timing flag is left over from
// a frame that was turned down.
Incoming make(Kind kind)
{
    Incoming m;
    m.kind = kind;
    return m;
}

Incoming chat(const QString& nick, const QString& message)
{
    Incoming m = make(Kind::Chat);
    m.nick = nick;
    m.message = message;
    return m;
}

// The defaults stand for a frame without client_id and without a usable t: an empty id and no time
// at all, which is not the same as a time of 0.
Incoming cw(const QString& symbol, double wpm, const QString& nick, const QString& id = {},
            std::optional<qint64> t_ms = std::nullopt)
{
    Incoming m = make(Kind::Cw);
    m.symbol = symbol;
    m.wpm = wpm;
    m.nick = nick;
    m.client_id = id;
    m.t_ms = t_ms;
    return m;
}

// All rooms "0" except the ones named.
Incoming rooms(const QList<QPair<QString, QString>>& counts, bool timing = false)
{
    // Counts follow the order of room_names(), not that of the pairs. A name outside the list is
    // dropped without a word, so a misspelt room in a row would show up as an expected "0". With
    // {"CW Room", "3"} the result is "3" and then nineteen "0".
    Incoming m = make(Kind::Rooms);
    m.timing = timing;
    for (const QString& room : chat_protocol::room_names()) {
        QString count = QStringLiteral("0");
        for (const auto& [name, value] : counts)
            if (name == room)
                count = value;
        // Counts are kept as text, since a frame may carry forms such as 2.5 or true that an
        // integer could not hold.
        m.room_counts << count;
    }
    return m;
}

// Gives the text's bytes in one encoding, with or without a byte order mark. What encode() returns
// does its work when it becomes a QByteArray, which happens in the return statement while the
// encoder still exists.
QByteArray encoded(QStringConverter::Encoding encoding, const QString& text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                         : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus "_data": that one fills the table first,
// then the test slot runs once per row. Renaming one of a pair without the other leaves the test
// without its rows.
class ChatProtocolTest : public QObject {
    Q_OBJECT
  private slots:
    void writes_messages_byte_for_byte_data();
    void writes_messages_byte_for_byte();
    void quotes_strings_data();
    void quotes_strings();
    void room_list_has_the_exact_names();
    void client_id_is_a_lower_case_version_4_uuid();
    void reads_frames_data();
    void reads_frames();
    void bounds_remote_tone_length_data();
    void bounds_remote_tone_length();
};

void ChatProtocolTest::writes_messages_byte_for_byte_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    const QString id = OWN_ID;
    QTest::newRow("chat in a DX room, emoji in the nick")
        << chat_protocol::write_chat(id, QStringLiteral("PY2 \U0001F600"),
                                     QStringLiteral("DX Room \u2013 40 m"),
                                     QStringLiteral("say \"hi\"\tnow"))
        << QByteArray(R"({"type": "chat", "client_id": "0f8fad5b-d9cb-469f-a165-70867728950e", )"
                      R"("nick": "PY2 \ud83d\ude00", "room": "DX Room \u2013 40 m", )"
                      R"("message": "say \"hi\"\tnow"})");
    // An empty nick is written as an empty string; the member is not left out.
    QTest::newRow("chat with an empty nick")
        << chat_protocol::write_chat(id, QString(), QStringLiteral("CW Room"), QStringLiteral("a"))
        << QByteArray(R"({"type": "chat", "client_id": "0f8fad5b-d9cb-469f-a165-70867728950e", )"
                      R"("nick": "", "room": "CW Room", "message": "a"})");
    QTest::newRow("cw dash")
        << chat_protocol::write_cw(id, QStringLiteral("K1ABC"), QStringLiteral("X-Ray Room"),
                                   QStringLiteral("-"), 25)
        << QByteArray(R"({"type": "cw", "client_id": "0f8fad5b-d9cb-469f-a165-70867728950e", )"
                      R"("nick": "K1ABC", "room": "X-Ray Room", "symbol": "-", "wpm": 25})");
    QTest::newRow("cw dot in a DX room")
        << chat_protocol::write_cw(id, QStringLiteral("\u00c9lan"),
                                   QStringLiteral("DX Room \u2013 10 m"), QStringLiteral("."), 5)
        << QByteArray(R"({"type": "cw", "client_id": "0f8fad5b-d9cb-469f-a165-70867728950e", )"
                      R"("nick": "\u00c9lan", "room": "DX Room \u2013 10 m", "symbol": ".", )"
                      R"("wpm": 5})");
    QTest::newRow("cw towards a timing server: seq and t after wpm")
        << chat_protocol::write_cw(id, QStringLiteral("K1ABC"), QStringLiteral("CW Room"),
                                   QStringLiteral("."), 20, {1, 98765432})
        << QByteArray(R"({"type": "cw", "client_id": "0f8fad5b-d9cb-469f-a165-70867728950e", )"
                      R"("nick": "K1ABC", "room": "CW Room", "symbol": ".", "wpm": 20, )"
                      R"("seq": 1, "t": 98765432})");
    // 9007199254740992 is 2^53, up to which a double holds each whole number exactly. The digits
    // must come out in full, not in exponent form.
    QTest::newRow("cw with a negative t at the edge of the exact range")
        << chat_protocol::write_cw(id, QString(), QStringLiteral("One Room"), QStringLiteral("-"),
                                   50, {9007199254740992, -9007199254740992})
        << QByteArray(R"({"type": "cw", "client_id": "0f8fad5b-d9cb-469f-a165-70867728950e", )"
                      R"("nick": "", "room": "One Room", "symbol": "-", "wpm": 50, )"
                      R"("seq": 9007199254740992, "t": -9007199254740992})");
    // Empty timing must leave out both seq and t, so that the bytes equal those of a call without
    // the argument.
    QTest::newRow("cw with empty timing is the plain message")
        << chat_protocol::write_cw(id, QStringLiteral("K1ABC"), QStringLiteral("X-Ray Room"),
                                   QStringLiteral("-"), 25, {})
        << QByteArray(R"({"type": "cw", "client_id": "0f8fad5b-d9cb-469f-a165-70867728950e", )"
                      R"("nick": "K1ABC", "room": "X-Ray Room", "symbol": "-", "wpm": 25})");
    // One count per room, matched to room_names() by position, so index 0 is "CW Room".
    QList<int> counts(chat_protocol::room_names().size(), 0);
    counts[0] = 3;
    const QByteArray plain_rooms = chat_protocol::write_rooms(counts);
    // chopped(1) takes off the outer closing brace, and the timing member and a new brace go on in
    // its place. This ties the two forms together: apart from timing, nothing may differ.
    QTest::newRow("rooms with timing: the same, then the member last")
        << chat_protocol::write_rooms(counts, true)
        << plain_rooms.chopped(1) + R"(, "timing": true})";
    // The last 15 bytes are the final room's entry and both closing braces: 10 for the quoted
    // name, 3 for the colon, space and 0, and 2 for the braces. A timing member would push them
    // out of place.
    QTest::newRow("rooms without timing ends with the room counts")
        << plain_rooms.right(15) << QByteArray(R"("One Room": 0}})");
    QTest::newRow("join a DX room")
        << chat_protocol::write_join_room(QStringLiteral("DX Room \u2013 40 m"))
        << QByteArray(R"({"type": "join_room", "room": "DX Room \u2013 40 m"})");
    QTest::newRow("join a plain room")
        << chat_protocol::write_join_room(QStringLiteral("One Room"))
        << QByteArray(R"({"type": "join_room", "room": "One Room"})");
}

void ChatProtocolTest::writes_messages_byte_for_byte()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // An exact comparison: the order of the members and the space after each colon and comma
    // count, not just the JSON's meaning.
    QCOMPARE(written, expected);
}

void ChatProtocolTest::quotes_strings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // Space (0x20) and ~ (0x7e) are the two ends of printable ASCII. The slash stays bare,
    // although JSON would also allow it escaped.
    QTest::newRow("printable ASCII unchanged")
        << QStringLiteral(" az~/{}") << QByteArray(R"(" az~/{}")");
    QTest::newRow("short escapes")
        << QStringLiteral("\"\\\b\f\n\r\t") << QByteArray(R"("\"\\\b\f\n\r\t")");
    // JSON demands escapes below 0x20; 0x7f is escaped here as well, so the output stays within
    // printable ASCII.
    QTest::newRow("other control characters") << QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f)
                                              << QByteArray(R"("\u0001\u001f\u007f")");
    // The string is built from a QChar so that it has length 1; a plain C string would end at the
    // NUL and test the empty text instead.
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(R"("\u0000")");
    QTest::newRow("Latin-1 and BMP, lower-case hex") << QStringLiteral("\u00e9\u00ff\u25a1\uabcd")
                                                     << QByteArray(R"("\u00e9\u00ff\u25a1\uabcd")");
    // For U+1F600, take off 0x10000 to get 0xf600. The upper ten bits, 0x3d, added to 0xd800 give
    // d83d; the lower ten, 0x200, added to 0xdc00 give de00. U+10FFFF is the last code point and
    // gives the highest pair.
    QTest::newRow("beyond U+FFFF as a surrogate pair")
        << QStringLiteral("\U0001F600\U0010FFFF") << QByteArray(R"("\ud83d\ude00\udbff\udfff")");
    // The x keeps the two halves apart, so they cannot join into a pair. Each is replaced by
    // itself, and the written text stays valid Unicode.
    QTest::newRow("half a surrogate pair becomes U+FFFD")
        << QString(QChar(0xd83d)) + QLatin1Char('x') + QChar(0xde00)
        << QByteArray(R"("\ufffdx\ufffd")");
    QTest::newRow("empty") << QString() << QByteArray(R"("")");
}

void ChatProtocolTest::quotes_strings()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(chat_protocol::quote(text), expected);
}

// The order matters as much as the spelling, because room counts are written and read by position
// in this list.
void ChatProtocolTest::room_list_has_the_exact_names()
{
    const QStringList& list = chat_protocol::room_names();
    QCOMPARE(list.size(), 20);
    QCOMPARE(list.first(), QStringLiteral("CW Room"));
    // The dash is U+2013, not a hyphen. Room names are matched exactly, so a hyphen here would
    // make another room.
    QCOMPARE(list.at(4),
             QString(QStringLiteral("DX Room ") + QChar(0x2013) + QStringLiteral(" 40 m")));
    QCOMPARE(list.at(11), QStringLiteral("Foxtrot Room"));
    QCOMPARE(list.at(12), QStringLiteral("Hotel Room"));
    QCOMPARE(list.at(14), QStringLiteral("Juliett Room"));
    QCOMPARE(list.at(17), QStringLiteral("X-Ray Room"));
    QCOMPARE(list.last(), QStringLiteral("One Room"));
    // A set drops duplicates, so 20 entries left means that all names differ. Counts are looked up
    // by name, and two equal names could not be told apart.
    QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), 20);
}

void ChatProtocolTest::client_id_is_a_lower_case_version_4_uuid()
{
    // The 4 that opens the third group is the UUID version, and 8, 9, a or b in the fourth is its
    // variant. Braces and upper-case digits do not match.
    const QRegularExpression canonical(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString first = chat_protocol::new_client_id();
    const QString second = chat_protocol::new_client_id();
    QVERIFY2(canonical.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(canonical.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
}

// Three outcomes recur in the rows. A frame that is not JSON, has an unknown type or is our own cw
// is Ignored; JSON of the wrong shape or with an unusable required value is a Failure; the rest is
// read, with defaults for absent members.
void ChatProtocolTest::reads_frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<Incoming>("expected");

    const auto text = [](const char* name, const QByteArray& bytes, const Incoming& expected) {
        QTest::newRow(name) << bytes << false << expected;
    };
    // The same reader with the binary flag set; the rows below show that such frames may come in
    // UTF-8, UTF-16 or UTF-32.
    const auto binary = [](const char* name, const QByteArray& bytes, const Incoming& expected) {
        QTest::newRow(name) << bytes << true << expected;
    };
    const QByteArray own = OWN_ID.toUtf8();

    // chat
    text("chat", R"({"type": "chat", "nick": "PY2XYZ", "message": "hello", "room": "x"})",
         chat("PY2XYZ", "hello"));
    text("chat without nick and message", R"({"type":"chat"})", chat("?", ""));
    text("chat with escapes", R"({"type":"chat","nick":"\u00c9\ud83d\ude00","message":"a\nb"})",
         chat(QStringLiteral("\u00c9\U0001F600"), "a\nb"));
    // Values that are not strings are turned into their JSON text, in compact form: the space
    // after the comma in [1, true] is gone from the result.
    text("chat with non-string members", R"({"type":"chat","nick":7,"message":[1, true]})",
         chat("7", "[1,true]"));
    // A null that is present becomes the text "null"; the "?" stands in just for an absent nick.
    text("chat with null nick", R"({"type":"chat","nick":null,"message":2.5})",
         chat("null", "2.5"));
    // Unlike our own cw, which is ignored further down, our own chat line coming back is read like
    // anyone else's.
    text("chat from ourselves is shown",
         R"({"type":"chat","client_id":")" + own + R"(","nick":"me","message":"hi"})",
         chat("me", "hi"));

    // cw
    text(
        "cw",
        R"({"type":"cw","client_id":"other","nick":"K1ABC","room":"CW Room","symbol":"-","wpm":25})",
        cw("-", 25, "K1ABC", "other"));
    text("cw with seq and t",
         R"({"type":"cw","client_id":"b","symbol":".","wpm":20,"seq":4,"t":-17})",
         cw(".", 20, "?", "b", -17));
    text("cw with t at 2^53", R"({"type":"cw","symbol":".","t":9007199254740992})",
         cw(".", 20, "?", {}, 9007199254740992));
    text("cw with t written as 12.0", R"({"type":"cw","symbol":".","t":12.0})",
         cw(".", 20, "?", {}, 12));
    // This is 2^54. A double could hold it, but it lies outside the accepted range, so t is
    // dropped while the symbol is still read. An unusable t never fails the frame in these rows,
    // whereas an unusable wpm does.
    text("cw with t beyond 2^53 is timed without it",
         R"({"type":"cw","symbol":".","t":18014398509481984})", cw(".", 20, "?"));
    text("cw with fractional t is timed without it", R"({"type":"cw","symbol":".","t":1.5})",
         cw(".", 20, "?"));
    text("cw with t as text is timed without it", R"({"type":"cw","symbol":".","t":"5"})",
         cw(".", 20, "?"));
    text("cw with a number for client_id", R"({"type":"cw","client_id":7,"symbol":"."})",
         cw(".", 20, "?", "7"));
    text("cw nick of 33 characters cut to 32 and an ellipsis",
         R"({"type":"cw","symbol":".","nick":")" + QByteArray(33, 'N') + R"("})",
         cw(".", 20, QString(32, 'N') + QStringLiteral("\u2026")));
    // Each of these emoji takes two UTF-16 units, so the nick is 64 QChars long yet within the
    // limit of 32. The limit counts characters, and cutting by QChar would lose half of them.
    text("chat nick of 32 emoji kept whole",
         QByteArray(R"({"type":"chat","nick":")") + QString("\U0001F600").repeated(32).toUtf8() +
             R"(","message":"m"})",
         chat(QString("\U0001F600").repeated(32), "m"));
    text("chat nick of 40 emoji cut after 32 of them",
         QByteArray(R"({"type":"chat","nick":")") + QString("\U0001F600").repeated(40).toUtf8() +
             R"(","message":"m"})",
         chat(QString("\U0001F600").repeated(32) + QStringLiteral("\u2026"), "m"));
    text("cw without wpm, nick and id", R"({"type":"cw","symbol":"."})", cw(".", 20, "?"));
    text("cw with fractional wpm", R"({"type":"cw","symbol":".","wpm":12.5})", cw(".", 12.5, "?"));
    // A speed that is positive but too low is raised to the bound instead of refused. There is no
    // such bound at the top, as the next row shows.
    text("cw with tiny wpm raised to the bound", R"({"type":"cw","symbol":"-","wpm":1e-9})",
         cw("-", chat_protocol::MIN_REMOTE_WPM, "?"));
    text("cw with huge wpm", R"({"type":"cw","symbol":".","wpm":1e300})", cw(".", 1e300, "?"));
    text("cw with empty symbol", R"({"type":"cw","symbol":""})", cw("", 20, "?"));
    // The symbol has to be a string, but its content is not judged here; remote_symbol_seconds
    // later times an unknown one as a dash.
    text("cw with another symbol", R"({"type":"cw","symbol":"x"})", cw("x", 20, "?"));
    text("cw with wpm 0", R"({"type":"cw","symbol":".","wpm":0})", make(Kind::Failure));
    // Negative zero equals zero, so it is refused with it: a speed must be above 0 before the
    // lower bound is applied.
    text("cw with wpm -0.0", R"({"type":"cw","symbol":".","wpm":-0.0})", make(Kind::Failure));
    text("cw with negative wpm", R"({"type":"cw","symbol":".","wpm":-20})", make(Kind::Failure));
    text("cw with wpm as text", R"({"type":"cw","symbol":".","wpm":"20"})", make(Kind::Failure));
    // A null is not the same as an absent wpm, which would give 20.
    text("cw with wpm null", R"({"type":"cw","symbol":".","wpm":null})", make(Kind::Failure));
    text("cw without symbol", R"({"type":"cw","wpm":20})", make(Kind::Failure));
    text("cw with symbol a number", R"({"type":"cw","symbol":1})", make(Kind::Failure));
    text("cw with symbol null", R"({"type":"cw","symbol":null})", make(Kind::Failure));
    text("own cw", R"({"type":"cw","client_id":")" + own + R"(","symbol":".","wpm":20})",
         make(Kind::Ignored));
    // Our own id is looked at before the other members. In the opposite order this frame would be
    // a Failure.
    text("own cw with wpm 0 and no symbol", R"({"type":"cw","client_id":")" + own + R"(","wpm":0})",
         make(Kind::Ignored));
    // Ids are compared with case, and the sender's id is passed on as it was received.
    text("cw with an upper-case copy of our id is not ours",
         R"({"type":"cw","client_id":")" + own.toUpper() + R"(","symbol":"."})",
         cw(".", 20, "?", OWN_ID.toUpper()));
    // 1e400 overflows a double, so the frame as a whole is taken as not JSON and ignored, not
    // failed for its speed.
    text("cw with wpm beyond a double counts as not JSON",
         R"({"type":"cw","symbol":".","wpm":1e400})", make(Kind::Ignored));

    // rooms
    text("rooms with counts of every form",
         QByteArray(R"({"type":"rooms","rooms":{"CW Room":3,"DX Room \u2013 40 m":"7",)") +
             R"("Bravo Room":2.5,"Kilo Room":4.0,"One Room":true,"Echo Room":-1,"Nowhere":9}})",
         rooms({{"CW Room", "3"},
                {QStringLiteral("DX Room \u2013 40 m"), "7"},
                {"Bravo Room", "2.5"},
                {"Kilo Room", "4"},
                {"One Room", "true"},
                {"Echo Room", "-1"}}));
    // The first name has a hyphen where the real one has U+2013, and the second differs in case.
    // Neither is counted and neither is an error.
    text("rooms name matched exactly",
         R"({"type":"rooms","rooms":{"DX Room - 40 m":5,"cw room":2}})", rooms({}));
    // Absent rooms read as all zeros, but a rooms member that is present must be an object, as the
    // list, null and text rows below show.
    text("rooms absent", R"({"type":"rooms"})", rooms({}));
    text("rooms with timing", R"({"type":"rooms","rooms":{"CW Room":1},"timing":true})",
         rooms({{"CW Room", "1"}}, true));
    text("rooms with timing false", R"({"type":"rooms","timing":false})", rooms({}));
    // Only a JSON true turns timing on; the text "true" and the number 1 leave it off without
    // failing the frame.
    text("rooms with timing as text", R"({"type":"rooms","timing":"true"})", rooms({}));
    text("rooms with timing 1", R"({"type":"rooms","timing":1})", rooms({}));
    text("rooms empty", R"({"type":"rooms","rooms":{}})", rooms({}));
    text("rooms as a list", R"({"type":"rooms","rooms":["CW Room"]})", make(Kind::Failure));
    text("rooms null", R"({"type":"rooms","rooms":null})", make(Kind::Failure));
    text("rooms as text", R"({"type":"rooms","rooms":"CW Room"})", make(Kind::Failure));

    // the frame as a whole
    text("JSON array", "[1, 2]", make(Kind::Failure));
    // Valid JSON that is not an object is a Failure, while words that are not JSON at all are
    // Ignored.
    text("JSON number", "42", make(Kind::Failure));
    text("JSON string", R"("chat")", make(Kind::Failure));
    text("JSON null", "null", make(Kind::Failure));
    text("plain words", "hello there", make(Kind::Ignored));
    text("empty frame", "", make(Kind::Ignored));
    text("blank frame", "  ", make(Kind::Ignored));
    text("cut-off JSON", R"({"type":"chat")", make(Kind::Ignored));
    // Anything but blanks after the first object spoils the whole frame; the object in front is
    // not used.
    text("two objects", R"({"type":"chat"} {"type":"chat"})", make(Kind::Ignored));
    text("object and bracket", R"({"type":"chat"}])", make(Kind::Ignored));
    text("unknown type", R"({"type":"join_room","room":"CW Room"})", make(Kind::Ignored));
    text("type in other case", R"({"type":"Chat"})", make(Kind::Ignored));
    text("type absent", R"({"nick":"x","message":"y"})", make(Kind::Ignored));
    text("type not text", R"({"type":1})", make(Kind::Ignored));
    // Bad bytes are not replaced by U+FFFD and read on; the frame is dropped whole.
    text("invalid UTF-8", "{\"type\":\"chat\",\"message\":\"\xff\"}", make(Kind::Ignored));
    text("UTF-8 cut in a character", "{\"type\":\"chat\",\"message\":\"\xc3", make(Kind::Ignored));
    // ED A0 80 would be U+D800, half a surrogate pair, which UTF-8 does not allow.
    text("encoded surrogate in UTF-8", "{\"type\":\"chat\",\"message\":\"\xed\xa0\x80\"}",
         make(Kind::Ignored));
    text("UTF-8 with BOM", "\xef\xbb\xbf{\"type\":\"chat\"}", chat("?", ""));

    // binary frames
    const QString hello = QStringLiteral(R"({"type":"chat","nick":"PY2 )") +
                          QStringLiteral("\U0001F600\u00e9") +
                          QStringLiteral(R"(","message":"hi"})");
    // One expected result serves all the encodings. The nick holds a character beyond U+FFFF and
    // one beyond ASCII, so a wrong byte order or a lost half would show.
    const Incoming hello_read = chat(QStringLiteral("PY2 \U0001F600\u00e9"), "hi");
    binary("binary UTF-8", hello.toUtf8(), hello_read);
    binary("binary UTF-8 with BOM", encoded(QStringConverter::Utf8, hello, true), hello_read);
    binary("binary UTF-16LE with BOM", encoded(QStringConverter::Utf16LE, hello, true), hello_read);
    // Without a mark, the encoding has to be told from the bytes: an opening { is 7B 00 in
    // UTF-16LE and 7B 00 00 00 in UTF-32LE.
    binary("binary UTF-16LE", encoded(QStringConverter::Utf16LE, hello, false), hello_read);
    binary("binary UTF-16BE with BOM", encoded(QStringConverter::Utf16BE, hello, true), hello_read);
    binary("binary UTF-16BE", encoded(QStringConverter::Utf16BE, hello, false), hello_read);
    // The UTF-32LE mark, FF FE 00 00, begins with the UTF-16LE mark, FF FE. The longer one has to
    // be considered first, or this frame would be read as UTF-16.
    binary("binary UTF-32LE with BOM", encoded(QStringConverter::Utf32LE, hello, true), hello_read);
    binary("binary UTF-32LE", encoded(QStringConverter::Utf32LE, hello, false), hello_read);
    binary("binary UTF-32BE with BOM", encoded(QStringConverter::Utf32BE, hello, true), hello_read);
    binary("binary UTF-32BE", encoded(QStringConverter::Utf32BE, hello, false), hello_read);
    // Two bytes, 37 00, are enough to recognise UTF-16LE. Taken as UTF-8, the NUL after the 7
    // would make it no JSON, and the result would be Ignored instead.
    binary("binary UTF-16LE number", encoded(QStringConverter::Utf16LE, "7", false),
           make(Kind::Failure));
    binary("binary UTF-16LE array", encoded(QStringConverter::Utf16LE, "[]", false),
           make(Kind::Failure));
    binary("binary UTF-16LE cut in a unit",
           encoded(QStringConverter::Utf16LE, hello, true).chopped(1), make(Kind::Ignored));
    // The bytes 3D D8 are the unit 0xD83D, the first half of a pair, followed by a quote instead
    // of the second half. On reading, this drops the frame, while quote() replaces such a half on
    // writing.
    binary("binary UTF-16LE lone surrogate",
           encoded(QStringConverter::Utf16LE, R"({"type":"chat","nick":")", false) +
               QByteArray("\x3d\xd8", 2) + encoded(QStringConverter::Utf16LE, R"("})", false),
           make(Kind::Ignored));
    // 00 11 00 00 is 0x110000, one past the last code point. The length 4 must be given, because
    // the literal starts with a NUL and would otherwise make an empty array.
    binary("binary UTF-32BE beyond U+10FFFF",
           encoded(QStringConverter::Utf32BE, R"({"type":"chat","nick":")", false) +
               QByteArray("\x00\x11\x00\x00", 4) +
               encoded(QStringConverter::Utf32BE, R"("})", false),
           make(Kind::Ignored));
    // C0 AF is an overlong form of the slash, which UTF-8 forbids.
    binary("binary invalid UTF-8", "{\"type\":\"chat\",\"nick\":\"\xc0\xaf\"}",
           make(Kind::Ignored));
    binary("binary plain words", "hello", make(Kind::Ignored));
    binary("binary empty", "", make(Kind::Ignored));
}

void ChatProtocolTest::reads_frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, binary);
    QFETCH(Incoming, expected);
    const Incoming read = chat_protocol::read_frame(frame, binary, OWN_ID);
    // QCOMPARE leaves the function at the first difference, so the kind comes first: a wrong kind
    // is reported as such and not as a stray field.
    QCOMPARE(read.kind, expected.kind);
    QCOMPARE(read.room_counts, expected.room_counts);
    QCOMPARE(read.nick, expected.nick);
    QCOMPARE(read.message, expected.message);
    QCOMPARE(read.symbol, expected.symbol);
    QCOMPARE(read.timing, expected.timing);
    // These three are compared for cw alone. The row with our own chat, for one, carries a
    // client_id that its expected value does not set.
    if (expected.kind == Kind::Cw) {
        QCOMPARE(read.wpm, expected.wpm);
        QCOMPARE(read.client_id, expected.client_id);
        QCOMPARE(read.t_ms, expected.t_ms);
    }
}

// A dot lasts 1.2 / wpm seconds and a dash three times that: at 20 wpm, 0.06 s and 0.18 s. Below 1
// wpm the length stops growing, so a dot stays at 1.2 s.
void ChatProtocolTest::bounds_remote_tone_length_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("seconds");
    QTest::newRow("dot at 20") << "." << 20.0 << 0.06;
    QTest::newRow("dash at 20") << "-" << 20.0 << 0.18;
    QTest::newRow("other symbol timed as a dash") << "x" << 20.0 << 0.18;
    QTest::newRow("dot at the bound") << "." << 1.0 << 1.2;
    QTest::newRow("dot below the bound") << "." << 0.001 << 1.2;
    // Unbounded, this dash would last 3.6 / 1e-300 = 3.6e300 seconds.
    QTest::newRow("dash below the bound")
        << "-" << 1e-300 << chat_protocol::MAX_REMOTE_SYMBOL_SECONDS;
    // Comparisons with NaN are false, so a plain "is it below the bound" check would let it
    // through; it has to end at the slowest speed, not give a NaN length.
    QTest::newRow("NaN lands on the bound") << "-" << std::numeric_limits<double>::quiet_NaN()
                                            << chat_protocol::MAX_REMOTE_SYMBOL_SECONDS;
    QTest::newRow("huge speed, tiny tone") << "." << 1e300 << 1.2e-300;
}

void ChatProtocolTest::bounds_remote_tone_length()
{
    QFETCH(QString, symbol);
    QFETCH(double, wpm);
    QFETCH(double, seconds);
    QCOMPARE(chat_protocol::remote_symbol_seconds(symbol, wpm), seconds);
    // QCOMPARE allows doubles a small relative difference, so the ceiling is checked again here
    // with an exact comparison, for each row.
    QVERIFY(chat_protocol::remote_symbol_seconds(symbol, wpm) <=
            chat_protocol::MAX_REMOTE_SYMBOL_SECONDS);
}

// The guiless main sets up a QCoreApplication, so the test needs no display; nothing here uses
// widgets.
QTEST_GUILESS_MAIN(ChatProtocolTest)
#include "chat_protocol_test.moc"
