// SPDX-License-Identifier: GPL-3.0-or-later
// One operator's Kestrun for the two-programs test: the real start-up, then
// what the operator would do: pick a tab, perhaps send a text message; at the
// end the chat tab's texts are written to a JSON file and the program quits.
//   chat_peer --out FILE --seconds S [--tab N] [--message-at MS --message TEXT]
#include "app/main_window.h"
#include "app/startup.h"
#include "chat/chat_tab.h"
#include "chat/cw_chat_session.h"
#include "support/chat_controls.h"
#include "support/window_parts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.addOptions({{"out", "report file", "file"},
                       {"seconds", "how long to run", "s", "8"},
                       {"tab", "tab to show", "n", "0"},
                       {"message-at", "when to send the message", "ms", "1500"},
                       {"message", "text message to send", "text"}});
    parser.parse(args);
    int unused_argc = 1;
    return Startup::run(unused_argc, argv, [&](MainWindow& window) {
        WindowParts(window).tabs()->setCurrentIndex(parser.value("tab").toInt());
        ChatTab* chat = WindowParts(window).chat_tab();
        // Every remote symbol's arrival, play time and sender's t, for the
        // jitter benchmark.
        auto playout = std::make_shared<QJsonArray>();
        QObject::connect(
            chat->findChild<CwChatSession*>(), &CwChatSession::remote_symbol_scheduled, chat,
            [playout](double arrival, double play, bool timed, qint64 t_ms) {
                playout->append(QJsonArray{arrival, play, timed, static_cast<double>(t_ms)});
            });
        if (parser.isSet("message")) {
            QTimer::singleShot(parser.value("message-at").toInt(), chat, [chat, &parser] {
                ChatControls(*chat).message_input->setText(parser.value("message"));
                ChatControls(*chat).send_button->click();
            });
        }
        QTimer::singleShot(
            parser.value("seconds").toDouble() * 1000, chat, [chat, &parser, playout] {
                QJsonObject report{{"cw", ChatControls(*chat).cw_text->toPlainText()},
                                   {"playout", *playout},
                                   {"rx_tx", ChatControls(*chat).rx_tx_view->toPlainText()},
                                   {"chat", ChatControls(*chat).chat_view->toPlainText()},
                                   {"status", ChatControls(*chat).status_label->text()}};
                QFile out(parser.value("out"));
                if (out.open(QIODevice::WriteOnly))
                    out.write(QJsonDocument(report).toJson());
                QCoreApplication::quit();
            });
    });
}
