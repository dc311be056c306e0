// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

// The chat tab's controls and timers, found by their object names as a test
// or a driver of the real program sees them; the tab keeps its fields to itself.
struct ChatControls {
    explicit ChatControls(const QWidget& tab)
        : room_combo(find_named<QComboBox>(tab, "chatRoom")),
          nick_input(find_named<QLineEdit>(tab, "chatNick")),
          save_nick_button(find_named<QPushButton>(tab, "chatSaveNick")),
          status_label(find_named<QLabel>(tab, "chatStatus")),
          connect_button(find_named<QPushButton>(tab, "chatReconnect")),
          cw_text(find_named<QTextEdit>(tab, "chatCw")),
          decode_checkbox(find_named<QCheckBox>(tab, "chatDecodeRemote")),
          rx_tx_view(find_named<QTextEdit>(tab, "chatRxTx")),
          chat_view(find_named<QTextEdit>(tab, "chatText")),
          message_input(find_named<QLineEdit>(tab, "chatMessage")),
          send_button(find_named<QPushButton>(tab, "chatSend")),
          limit_label(find_named<QLabel>(tab, "chatLimit")),
          decoder_timer(find_named<QTimer>(tab, "chatDecoders")),
          playout_timer(find_named<QTimer>(tab, "chatPlayout"))
    {
    }

    QComboBox* room_combo;
    QLineEdit* nick_input;
    QPushButton* save_nick_button;
    QLabel* status_label;
    QPushButton* connect_button;
    QTextEdit* cw_text;
    QCheckBox* decode_checkbox;
    QTextEdit* rx_tx_view;
    QTextEdit* chat_view;
    QLineEdit* message_input;
    QPushButton* send_button;
    QLabel* limit_label;
    QTimer* decoder_timer;
    QTimer* playout_timer;
};
