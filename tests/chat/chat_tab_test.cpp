// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/chat_tab_rig.h"

#include "chat/chat_protocol.h"
#include "chat/chat_tab.h"
#include "chat/cw_chat_session.h"
#include "decoder/decoder_tab.h"
#include "support/fake_chat_transport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

// The chat page apart from keying: its layout, the routing of text into the
// three areas, the room list, the nickname, the text chat and the
// connection's statuses and notices, all against a fake connection.
class ChatTabTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs init before and cleanup after each test function and each data row, so nothing
    // typed, stored or sent in one row reaches the next.
    void init();
    void cleanup();
    void layout_and_start_state();
    // Qt Test calls the slot ending in _data first, then runs the slot of the same name without
    // that ending once for each row. The two names must stay in step.
    void nickname_from_store_data();
    void nickname_from_store();
    void saving_the_nickname_data();
    void saving_the_nickname();
    void unsaved_nickname_is_used_at_once();
    void send_message_data();
    void send_message();
    void return_key_and_length_limit();
    void network_text_is_never_markup();
    void cw_area_inserts_at_its_cursor();
    void rooms_message_keeps_the_room_and_sends_nothing_data();
    void rooms_message_keeps_the_room_and_sends_nothing();
    void picking_a_room_with_a_count();
    void statuses_and_notices();
    void a_repeated_notice_counts_on_one_line();

  private:
    static QStringList counts_from(int first);
    static QStringList combo_items(const QComboBox* combo);

    std::unique_ptr<ChatTabRig> rig;
};

void ChatTabTest::init()
{
    rig = std::make_unique<ChatTabRig>();
}

void ChatTabTest::cleanup()
{
    // The rig is destroyed here and not at the next init, so the old tab and its store are gone
    // before new ones are made.
    rig.reset();
}

// Gives 20 texts, one for each room, rising by one: counts_from(3) runs from 3 to 22. They are
// strings because the rooms message passes its counts on as text.
QStringList ChatTabTest::counts_from(int first)
{
    QStringList counts;
    for (int i = 0; i < 20; ++i)
        counts << QString::number(first + i);
    return counts;
}

// Reads the texts as displayed, so counts in brackets are included once a rooms message has come
// in.
QStringList ChatTabTest::combo_items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Walks the nested layouts by position, so adding, removing or moving a widget shifts the indexes
// used here and they must be changed with it.
void ChatTabTest::layout_and_start_state()
{
    ChatTab& tab = *rig->tab;

    // Two columns, 4 : 1.
    auto* root = qobject_cast<QHBoxLayout*>(tab.layout());
    // A failed QVERIFY returns from the test function, so the null pointer of a failed cast is not
    // used below.
    QVERIFY(root);
    QCOMPARE(root->count(), 2);
    QCOMPARE(root->stretch(0), 4);
    QCOMPARE(root->stretch(1), 1);

    // Main column: the top row, the CW area taking the height, the check box.
    auto* main_column = root->itemAt(0)->layout();
    QCOMPARE(main_column->count(), 3);
    QCOMPARE(main_column->itemAt(1)->widget(), rig->ui().cw_text);
    // Stretch belongs to QBoxLayout, while itemAt()->layout() gives a plain QLayout, hence the
    // cast.
    QCOMPARE(qobject_cast<QBoxLayout*>(main_column)->stretch(1), 1);
    QCOMPARE(main_column->itemAt(2)->widget(), rig->ui().decode_checkbox);
    QVERIFY(rig->ui().decode_checkbox->isChecked());
    QCOMPARE(rig->ui().decode_checkbox->text(), QStringLiteral("Decode CW"));

    auto* top = main_column->itemAt(0)->layout();
    QCOMPARE(top->count(), 9);
    QCOMPARE(qobject_cast<QLabel*>(top->itemAt(0)->widget())->text(), QStringLiteral("Room:"));
    QCOMPARE(top->itemAt(1)->widget(), rig->ui().room_combo);
    QSpacerItem* gap = top->itemAt(2)->spacerItem();
    // spacerItem() is null for an item that holds a widget or a layout, so this also proves that
    // the item is a gap.
    QVERIFY(gap);
    QCOMPARE(gap->sizeHint().width(), 200);
    // With the fixed policy the gap stays 200 pixels wide when the window grows. The spacer at
    // index 6 is checked only for being there.
    QCOMPARE(gap->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(qobject_cast<QLabel*>(top->itemAt(3)->widget())->text(), QStringLiteral("Nickname:"));
    QCOMPARE(top->itemAt(4)->widget(), rig->ui().nick_input);
    QCOMPARE(top->itemAt(5)->widget(), rig->ui().save_nick_button);
    QVERIFY(top->itemAt(6)->spacerItem());
    QCOMPARE(top->itemAt(7)->widget(), rig->ui().status_label);
    QCOMPARE(top->itemAt(8)->widget(), rig->ui().connect_button);
    QCOMPARE(rig->ui().nick_input->placeholderText(), QStringLiteral("Nickname / Callsign"));
    QCOMPARE(rig->ui().save_nick_button->text(), QStringLiteral("Save"));
    // The rig's connection is online; a fresh tab's word before any status is below.
    QCOMPARE(rig->ui().status_label->text(), QStringLiteral("Online"));
    QCOMPARE(rig->ui().connect_button->text(), QStringLiteral("Reconnect"));

    // The 20 rooms, bare, "CW Room" selected, not editable.
    QCOMPARE(combo_items(rig->ui().room_combo), chat_protocol::room_names());
    QCOMPARE(rig->ui().room_combo->currentText(), QStringLiteral("CW Room"));
    QVERIFY(!rig->ui().room_combo->isEditable());
    QCOMPARE(tab.room(), QStringLiteral("CW Room"));

    // The CW area's own look replaces the theme's.
    const QString style = rig->ui().cw_text->styleSheet();
    // Each piece is looked for by itself, so the order of the declarations is free, but the
    // spelling within a piece, down to the space after the colon, must match. The piece is also
    // the failure message, which tells which one is missing.
    for (const char* part :
         {"background-color: #05080C", "border: 1px solid #2F3B45", "border-radius: 8px",
          "padding: 18px", "font-size: 26px", "font-weight: bold", "color: #FFD166"})
        QVERIFY2(style.contains(QLatin1String(part)), part);
    QVERIFY(rig->ui().cw_text->isReadOnly() && rig->ui().rx_tx_view->isReadOnly() &&
            rig->ui().chat_view->isReadOnly());

    // Side column.
    auto* side = root->itemAt(1)->layout();
    QCOMPARE(side->count(), 6);
    QCOMPARE(qobject_cast<QLabel*>(side->itemAt(0)->widget())->text(), QStringLiteral("TX/RX"));
    QCOMPARE(side->itemAt(1)->widget(), rig->ui().rx_tx_view);
    QCOMPARE(rig->ui().rx_tx_view->minimumSize(), QSize(260, 250));
    QCOMPARE(qobject_cast<QLabel*>(side->itemAt(2)->widget())->text(), QStringLiteral("Text chat"));
    QCOMPARE(side->itemAt(3)->widget(), rig->ui().chat_view);
    QCOMPARE(rig->ui().chat_view->minimumWidth(), 260);
    auto* message_row = side->itemAt(4)->layout();
    QCOMPARE(message_row->itemAt(0)->widget(), rig->ui().message_input);
    QCOMPARE(message_row->itemAt(1)->widget(), rig->ui().send_button);
    QCOMPARE(rig->ui().message_input->maxLength(), 50);
    QCOMPARE(rig->ui().message_input->placeholderText(), QStringLiteral("Type a message..."));
    QCOMPARE(rig->ui().send_button->text(), QStringLiteral("Send"));
    QCOMPARE(side->itemAt(5)->widget(), rig->ui().limit_label);
    QCOMPARE(rig->ui().limit_label->text(), QStringLiteral("Maximum 50 characters"));
    QCOMPARE(rig->ui().limit_label->styleSheet(), QStringLiteral("color: gray; font-size: 10px;"));

    // Building joined no room and sent nothing; the connection was started once.
    QVERIFY(rig->transport->sent.isEmpty());
    QCOMPARE(rig->transport->start_calls, 1);
    QVERIFY(rig->ui().chat_view->toPlainText().isEmpty());
    // The decoders tick every 20 ms while a side has something to decode (the
    // rig stops them so that its tests drive the ticks by hand); keying needs
    // no timer, and a tab on show has the chat's keyer run.
    CwChatSession* fresh_session = nullptr;
    // Only the session is asked for, so the first two outputs are null. This tab has not been
    // shown and its connection has given no status, which is the state the next checks need.
    const std::unique_ptr<ChatTab> made = rig->make_tab(nullptr, nullptr, &fresh_session);
    ChatTab& fresh = *made;
    QCOMPARE(ChatControls(fresh).status_label->text(), QStringLiteral("Disconnected"));
    QCOMPARE(ChatControls(fresh).decoder_timer->interval(), 20);
    QVERIFY(!ChatControls(fresh).decoder_timer->isActive());
    // The route is moved to the decoder first, so that finding it on the chat afterwards can only
    // be the work of set_shown.
    rig->keying.engine.set_route(KeyingEngine::Route::Decoder);
    QCOMPARE(rig->keying.engine.route(), KeyingEngine::Route::Decoder);
    fresh.set_shown(true);
    QCOMPARE(rig->keying.engine.route(), KeyingEngine::Route::Chat);
    // One symbol from another operator gives the decoders something to do, which is what starts
    // the timer that was idle above.
    fresh_session->take_remote_symbol(QStringLiteral("."), 20, QStringLiteral("PY2XX"));
    QVERIFY(ChatControls(fresh).decoder_timer->isActive());
    // At 20 words a minute a Morse unit lasts 1.2 / 20 = 0.06 s, so 20 units are 1.2 s and a step
    // of 2.0 s is clearly beyond them.
    rig->wall.advance(2.0); // past the 20-unit line silence
    // The timer itself runs in real time although the wall clock is moved by hand, so the event
    // loop has to turn until a tick sees the silence and stops it. The 5 s are only an upper
    // bound.
    QTRY_VERIFY_WITH_TIMEOUT(!ChatControls(fresh).decoder_timer->isActive(),
                             5000); // line written, idle again

    // A fresh identity per tab (made as the main window makes it), in
    // canonical form.
    QCOMPARE(rig->tab_id.size(), 36);
    QString other_id;
    // The returned tab is not kept and is destroyed at the end of this statement; only its
    // identity is needed.
    rig->make_tab(nullptr, &other_id);
    QVERIFY(rig->tab_id != other_id);
}

void ChatTabTest::nickname_from_store_data()
{
    // The flag tells a missing key from a stored empty text. Both rows carry the same empty value
    // but expect different fields.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("absent: the default") << false << ""
                                         << "Operador";
    QTest::newRow("stored empty: stays empty") << true << ""
                                               << "";
    QTest::newRow("stored callsign") << true << "PY2ABC"
                                     << "PY2ABC";
}

void ChatTabTest::nickname_from_store()
{
    QFETCH(bool, stored);
    QFETCH(QString, value);
    QFETCH(QString, shown);

    if (stored)
        rig->settings.setValue(QStringLiteral("cw_nickname"), value);
    // The rig's own tab was built before the value was stored, so a second tab has to be made to
    // read it. It is a temporary and lives just long enough for its field to be read.
    QCOMPARE(ChatControls(*rig->make_tab()).nick_input->text(), shown);
}

void ChatTabTest::saving_the_nickname_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    // The row mixes spaces and a tab character, so trimming must cover white space in general and
    // not just spaces.
    QTest::newRow("blanks around are dropped") << "  PY2ABC \t"
                                               << "PY2ABC";
    QTest::newRow("blanks only store an empty text") << "   "
                                                     << "";
    QTest::newRow("empty field stores an empty text") << ""
                                                      << "";
}

void ChatTabTest::saving_the_nickname()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    rig->ui().nick_input->setText(typed);
    QTest::mouseClick(rig->ui().save_nick_button, Qt::LeftButton);

    // On disk at once: a second reader of the file sees it.
    const QSettings reread(rig->settings_path(), QSettings::IniFormat);
    // The key is checked by itself because reading a missing key would also give an empty text,
    // and the two rows that store an empty one would then pass without anything being saved.
    QVERIFY(reread.contains(QStringLiteral("cw_nickname")));
    QCOMPARE(reread.value(QStringLiteral("cw_nickname")).toString(), stored);
    // The field keeps what was typed; the chat view says it was saved.
    QCOMPARE(rig->ui().nick_input->text(), typed);
    // Comparing the whole view also shows that saving wrote exactly one line.
    QCOMPARE(rig->ui().chat_view->toPlainText(), QStringLiteral("Nickname saved."));
    // The next start shows what was stored, empty included (not the default).
    QCOMPARE(ChatControls(*rig->make_tab()).nick_input->text(), stored);
    // Saving is local: the server is not told of the new nickname by the button.
    QVERIFY(rig->transport->sent.isEmpty());
}

void ChatTabTest::unsaved_nickname_is_used_at_once()
{
    // The blanks around the name show that trimming happens when the name is used and not only
    // when it is saved.
    rig->ui().nick_input->setText(QStringLiteral(" N0CALL "));
    rig->ui().message_input->setText(QStringLiteral("hi"));
    rig->tab->send_message();
    // The whole list is compared, so a second frame or a join sent along with the message would
    // fail too.
    QCOMPARE(rig->transport->sent, QByteArrayList{chat_protocol::write_chat(
                                       rig->tab_id, QStringLiteral("N0CALL"),
                                       QStringLiteral("CW Room"), QStringLiteral("hi"))});
    // Not saved: a restart still shows the default.
    QCOMPARE(ChatControls(*rig->make_tab()).nick_input->text(), QStringLiteral("Operador"));
}

void ChatTabTest::send_message_data()
{
    QTest::addColumn<QString>("typed");
    // The column does double duty: it is the text expected in the frame, and when empty it means
    // that no frame is expected.
    QTest::addColumn<QString>("sent"); // empty: nothing sent
    QTest::addColumn<QString>("left"); // the field afterwards

    QTest::newRow("blanks only: nothing sent, field kept") << "   "
                                                           << ""
                                                           << "   ";
    QTest::newRow("empty: nothing sent") << ""
                                         << ""
                                         << "";
    QTest::newRow("trimmed and sent, field emptied") << "  hello there  "
                                                     << "hello there"
                                                     << "";
    QTest::newRow("markup is sent as typed") << "<b>73</b>"
                                             << "<b>73</b>"
                                             << "";
}

void ChatTabTest::send_message()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, left);

    rig->ui().nick_input->setText(QStringLiteral("K1ABC"));
    // Picking another room sends a join message and writes a line to the chat view, so both are
    // cleared below before the message is typed. Otherwise the checks at the end would see the
    // traces of this setup.
    rig->ui().room_combo->setCurrentIndex(15); // Kilo Room
    rig->transport->sent.clear();
    rig->ui().chat_view->clear();

    rig->ui().message_input->setText(typed);
    QTest::mouseClick(rig->ui().send_button, Qt::LeftButton);

    // Either no frame or exactly one, with the trimmed text, the typed nickname and the bare room
    // name.
    const QByteArrayList expected =
        sent.isEmpty()
            ? QByteArrayList{}
            : QByteArrayList{chat_protocol::write_chat(rig->tab_id, QStringLiteral("K1ABC"),
                                                       QStringLiteral("Kilo Room"), sent)};
    QCOMPARE(rig->transport->sent, expected);
    QCOMPARE(rig->ui().message_input->text(), left);
    // The chat view shows a message only when the server relays it.
    QVERIFY(rig->ui().chat_view->toPlainText().isEmpty());
}

void ChatTabTest::return_key_and_length_limit()
{
    QLineEdit* input = rig->ui().message_input;
    // Keys are sent one by one as a user would type them: of the 60, the field takes the first 50
    // and ignores the rest.
    QTest::keyClicks(input, QString(60, QLatin1Char('x')));
    QCOMPARE(input->text(), QString(50, QLatin1Char('x')));
    // Return is the main key and Enter the one on the keypad; Qt reports them as different keys,
    // so both are tried. Neither may send the message or empty the field.
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClick(input, Qt::Key_Enter);
    QVERIFY(rig->transport->sent.isEmpty());
    QCOMPARE(input->text(), QString(50, QLatin1Char('x')));
}

void ChatTabTest::network_text_is_never_markup()
{
    FakeChatTransport& server = *rig->transport;
    server.receive(FakeChatTransport::chat(QStringLiteral("<b>x</b>"),
                                           QStringLiteral("<i>hi</i> &amp; <br>")));
    // An empty message still gets its line, with the separator and nothing after it.
    server.receive(FakeChatTransport::chat(QStringLiteral("?"), QString()));
    QCOMPARE(rig->ui().chat_view->toPlainText(),
             QStringLiteral("<b>x</b>: <i>hi</i> &amp; <br>\n?: "));

    // The symbol as well as the nickname looks like markup, because each is shown in a different
    // area: the symbol in the TX/RX view, the nickname at the head of the CW line.
    server.receive(FakeChatTransport::cw(QStringLiteral("<b>"), 20, QStringLiteral("<b>x</b>")));
    // Shown when it sounds, the playout's lead after it came.
    rig->wall.advance(CwPlayout::MIN_DELAY_SECONDS);
    // The rig's timers are stopped, so moving the clock shows nothing by itself; the due symbols
    // have to be played by this call.
    rig->session->play_due_symbols();
    QCOMPARE(rig->ui().rx_tx_view->toPlainText(), QStringLiteral("<b>"));

    // 5 s is far more than the 1.2 s that 20 units last at 20 words a minute, so the decoder
    // closes both the character and the line.
    rig->wall.advance(5.0);
    rig->session->process_decoders();
    // The text is no Morse character and is decoded to the placeholder square U+25A1. The line
    // break at the end shows that the line was finished.
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("<b>x</b>: \u25A1\n"));
}

void ChatTabTest::cw_area_inserts_at_its_cursor()
{
    ChatTab& tab = *rig->tab;
    // The CW area takes text as it comes and adds no line break: the second line is built from two
    // pieces, and just the breaks in the text itself appear.
    emit tab.append_text_signal(QStringLiteral("cw"), QStringLiteral("AB: CQ\n"));
    emit tab.append_text_signal(QStringLiteral("cw"), QStringLiteral("CD: "));
    emit tab.append_text_signal(QStringLiteral("cw"), QStringLiteral("DE\n"));
    QCOMPARE(rig->ui().cw_text->toPlainText(), QStringLiteral("AB: CQ\nCD: DE\n"));

    // The user selects "CQ" to copy it: a new line goes in at the cursor and
    // the selected text stays.
    QTextCursor selection(rig->ui().cw_text->document());
    // Positions count from 0 between characters. "AB: " takes up 4, so 4 to 6 covers exactly "CQ".
    selection.setPosition(4);
    selection.setPosition(6, QTextCursor::KeepAnchor);
    rig->ui().cw_text->setTextCursor(selection);
    emit tab.append_text_signal(QStringLiteral("cw"), QStringLiteral("x"));
    QVERIFY(rig->ui().cw_text->toPlainText().contains(QStringLiteral("CQ")));
    // The old text has 7 + 7 = 14 characters, so 15 are expected. Had the new text replaced the
    // selection, there would be 13. The length is checked and not the exact place of the
    // insertion.
    QCOMPARE(rig->ui().cw_text->toPlainText().size(),
             QStringLiteral("AB: CQ\nCD: DE\n").size() + 1);

    // The other areas take whole paragraphs at the end.
    emit tab.append_text_signal(QStringLiteral("rx_tx"), QStringLiteral("."));
    // Two symbols give two lines here, while the same calls on the CW area would have joined them
    // in one.
    emit tab.append_text_signal(QStringLiteral("rx_tx"), QStringLiteral("-"));
    emit tab.append_text_signal(QStringLiteral("chat"), QStringLiteral("a"));
    // An area name that is not known ends up in the chat view and is not dropped, as the last
    // comparison shows.
    emit tab.append_text_signal(QStringLiteral("elsewhere"), QStringLiteral("b"));
    QCOMPARE(rig->ui().rx_tx_view->toPlainText(), QStringLiteral(".\n-"));
    QCOMPARE(rig->ui().chat_view->toPlainText(), QStringLiteral("a\nb"));
}

void ChatTabTest::rooms_message_keeps_the_room_and_sends_nothing_data()
{
    // The index must lie between 0 and 19, as it is used both on the combo box and on the list of
    // room names.
    QTest::addColumn<int>("room_index");
    QTest::addColumn<QStringList>("counts");

    QTest::newRow("start room") << 0 << counts_from(3);
    QTest::newRow("Kilo Room") << 15 << counts_from(0);
    QTest::newRow("last room, huge counts") << 19 << counts_from(100000);
    // Counts are shown as text without being read as numbers, so even a word is put between the
    // brackets.
    QTest::newRow("counts shown as they come") << 15 << QStringList(20, QStringLiteral("n/a"));
}

void ChatTabTest::rooms_message_keeps_the_room_and_sends_nothing()
{
    QFETCH(int, room_index);
    QFETCH(QStringList, counts);

    ChatTab& tab = *rig->tab;
    // In the first row the index is already current, so nothing changes. In the others this joins
    // the room, which sends a frame and writes to the chat view.
    rig->ui().room_combo->setCurrentIndex(room_index);
    const QString room = chat_protocol::room_names().at(room_index);
    QCOMPARE(tab.room(), room);
    // Puts a known line into the view so that a wrongful clearing would show, also in the row
    // where no room was joined.
    emit tab.append_text_signal(QStringLiteral("chat"), QStringLiteral("before"));
    // Drops the frame that joining the room sent, so that anything found later was caused by the
    // rooms message.
    rig->transport->sent.clear();
    const QString chat_before = rig->ui().chat_view->toPlainText();

    rig->transport->receive(FakeChatTransport::rooms(counts));

    // Room names are paired with counts by position: for Kilo Room at index 15, counts_from(0)
    // gives "Kilo Room (15)".
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected << chat_protocol::room_names().at(i) + QStringLiteral(" (") + counts.at(i) +
                        QStringLiteral(")");
    QCOMPARE(combo_items(rig->ui().room_combo), expected);
    QCOMPARE(rig->ui().room_combo->currentIndex(), room_index);
    // The list texts now carry counts, but the tab must go on giving the bare name, since that is
    // what its messages name as the room.
    QCOMPARE(tab.room(), room);
    // Relabelling the list must not pass for the user picking a room. If it did, a join frame
    // would turn up here and a joined line in the view compared next.
    QVERIFY(rig->transport->sent.isEmpty());
    QCOMPARE(rig->ui().chat_view->toPlainText(), chat_before);
}

void ChatTabTest::picking_a_room_with_a_count()
{
    ChatTab& tab = *rig->tab;
    // The counts come first so that the room is picked from labels that carry them. Index 3 gets 1
    // + 3 = 4.
    rig->transport->receive(FakeChatTransport::rooms(counts_from(1)));
    // Each of the three areas gets some old text, so that the empty views and the lone joined line
    // below prove that the change of room cleared them.
    emit tab.append_text_signal(QStringLiteral("cw"), QStringLiteral("OLD: LINE\n"));
    emit tab.append_text_signal(QStringLiteral("rx_tx"), QStringLiteral("."));
    emit tab.append_text_signal(QStringLiteral("chat"), QStringLiteral("old"));

    rig->ui().room_combo->setCurrentIndex(3);

    QCOMPARE(rig->ui().room_combo->currentText(), QStringLiteral("DX Room \u2013 20 m (4)"));
    QCOMPARE(tab.room(), QStringLiteral("DX Room \u2013 20 m"));
    QVERIFY(rig->ui().cw_text->toPlainText().isEmpty());
    QVERIFY(rig->ui().rx_tx_view->toPlainText().isEmpty());
    QCOMPARE(rig->ui().chat_view->toPlainText(), QStringLiteral("You joined DX Room \u2013 20 m"));
    QCOMPARE(rig->transport->sent,
             QByteArrayList{"{\"type\": \"join_room\", \"room\": \"DX Room \\u2013 20 m\"}"});

    // Later messages name the new room.
    rig->ui().message_input->setText(QStringLiteral("qrl?"));
    tab.send_message();
    // The join frame is still first in the list, so only the last one is the message.
    QCOMPARE(rig->transport->sent.last(),
             chat_protocol::write_chat(rig->tab_id, QStringLiteral("Operador"),
                                       QStringLiteral("DX Room \u2013 20 m"),
                                       QStringLiteral("qrl?")));
}

void ChatTabTest::statuses_and_notices()
{
    FakeChatTransport& connection = *rig->transport;

    // The connection reports a status as a short key, and the tab turns it into the words on the
    // label. A status changes the label alone; lines in the chat view come from notices.
    connection.set_status(QStringLiteral("connecting"));
    QCOMPARE(rig->ui().status_label->text(), QStringLiteral("Connecting..."));
    connection.set_status(QStringLiteral("online"));
    QCOMPARE(rig->ui().status_label->text(), QStringLiteral("Online"));
    connection.post_notice(QStringLiteral("connected_server"));

    // The test posts no notice at this point, so the "Reconnecting..." line expected below,
    // between the two posted ones, comes from the click.
    QTest::mouseClick(rig->ui().connect_button, Qt::LeftButton);
    QCOMPARE(connection.reconnect_calls, 1);
    connection.set_status(QStringLiteral("offline"));
    QCOMPARE(rig->ui().status_label->text(), QStringLiteral("Offline"));
    connection.post_notice(QStringLiteral("server_disconnected"));

    // The order matters: the lines stand in the order of the events, and no status change has
    // added one of its own.
    QCOMPARE(
        rig->ui().chat_view->toPlainText(),
        QStringLiteral("Connected to the server.\nReconnecting...\nDisconnected from the server."));
    QVERIFY(connection.sent.isEmpty());
}

// Offline, the connection says so at every try (every 2 s): the same notice
// again counts up on the last line; any other line ends the run, and a chat
// line that happens to read the same is never counted.
void ChatTabTest::a_repeated_notice_counts_on_one_line()
{
    FakeChatTransport& connection = *rig->transport;
    // The first notice writes the line and the other 30 only raise its count, which gives 31 on a
    // single line.
    for (int i = 0; i < 31; ++i)
        connection.post_notice(QStringLiteral("server_disconnected"));
    QCOMPARE(rig->ui().chat_view->toPlainText(),
             QStringLiteral("Disconnected from the server. (\u00d731)"));
    connection.post_notice(QStringLiteral("connected_server"));
    // The line about connecting has ended the first run, so these two start a new one that counts
    // to 2, and the old line keeps its 31.
    connection.post_notice(QStringLiteral("server_disconnected"));
    connection.post_notice(QStringLiteral("server_disconnected"));
    // A chat line ends a run just as another notice does. The notice after it stands alone and so
    // shows no count.
    connection.receive(FakeChatTransport::chat(QStringLiteral("PY2XX"), QStringLiteral("hello")));
    connection.post_notice(QStringLiteral("server_disconnected"));
    QCOMPARE(rig->ui().chat_view->toPlainText(),
             QStringLiteral("Disconnected from the server. (\u00d731)\n"
                            "Connected to the server.\n"
                            "Disconnected from the server. (\u00d72)\n"
                            "PY2XX: hello\n"
                            "Disconnected from the server."));
}

// Supplies main with the application object that the widgets need. The .moc file is included after
// it because a Q_OBJECT class declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(ChatTabTest)
#include "chat_tab_test.moc"
