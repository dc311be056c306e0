// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window's tabs, after a little real use, to PNG files for
// the README: decoder_tab.png, trainer_tab.png, game_tab.png, chat_tab.png,
// decoder_tab_pt.png, message_box.png (the Morse table's box over the window)
// and progress_tab.png in the given folder. The Progress tab shows ten days of
// scripted keying-game sessions, stored in a real progress database by the
// real window.
#include "app/main_window.h"
#include "decoder/decoder_tab.h"
#include "progress/progress_tab.h"
#include "support/game_answer.h"
#include "support/keying_rig.h"
#include "support/window_parts.h"
#include "training/character_selection_panel.h"
#include "training/jogo_tab.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

// Keys code on the decoder tab through the scripted paddle, the keying
// engine's stream made by hand: '/' ends a character, ' ' a word.
void key_text(KeyingRig& rig, const QString& code)
{
    for (const QString& word : code.split(' ')) {
        for (const QString& character : word.split('/'))
            rig.key_code(character);
        rig.run(0.5);
    }
}

void save(QWidget& window, const QString& path)
{
    // Let text changes reach the layouts before the picture is taken.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    if (!window.grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

// A box is a window of its own: it is drawn over the middle of the main
// window, as a desktop places it, with a thin edge to set it off.
void save_box_over(QWidget& window, QMessageBox& box, const QString& path)
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QImage picture = window.grab().toImage();
    const QImage front = box.grab().toImage();
    QPainter painter(&picture);
    const QPoint corner((picture.width() - front.width()) / 2,
                        (picture.height() - front.height()) / 2);
    painter.drawImage(corner, front);
    painter.setPen(QColor("#2F3B45"));
    painter.drawRect(QRect(corner, front.size()).adjusted(-1, -1, 0, 0));
    painter.end();
    if (!picture.save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

// A learner on Koch lesson 8 (K M U R E S N A P) over ten days of evening
// sessions in the keying game: a few characters are hard at first, each has
// its usual confusion, and both errors and response times fall day by day.
void scripted_week(const QString& out)
{
    QSettings(QStringLiteral("Varnholt"), QStringLiteral("Quorvel")).setValue("koch_lesson", 8);
    const QHash<QString, double> difficulty = {{"K", 0.10}, {"M", 0.08}, {"U", 0.30},
                                               {"R", 0.25}, {"E", 0.05}, {"S", 0.20},
                                               {"N", 0.15}, {"A", 0.12}, {"P", 0.45}};
    const QHash<QString, QString> confusion = {{"K", "R"}, {"M", "N"}, {"U", "S"},
                                               {"R", "K"}, {"E", "I"}, {"S", "H"},
                                               {"N", "A"}, {"A", "N"}, {"P", "W"}};
    QRandomGenerator random(8);
    KeyingRig rig;
    ManualClock& clock = rig.clock;
    ManualClock wall(QDateTime(QDate(2026, 12, 10), QTime(19, 0), Qt::UTC).toSecsSinceEpoch());
    for (int day = 0; day < 10; ++day) {
        wall.set(
            QDateTime(QDate(2026, 12, 10).addDays(day), QTime(19, 0), Qt::UTC).toSecsSinceEpoch());
        MainWindow window(Platform{rig.paddle, rig.audio, clock, wall}, true, nullptr,
                          &rig.station);
        const WindowParts parts(window);
        JogoTab& game = *parts.jogo_tab();
        game.start_game();
        const double practice = std::pow(0.8, day);
        for (int question = 0; question < 45 + 5 * day; ++question) {
            const QString item = *game.rules().current_item();
            game.release_input(game.rules().generation());
            const double hard = difficulty.value(item, 0.1) * practice;
            const double seconds = 0.35 + 2.2 * hard + random.bounded(0.25);
            clock.advance(seconds);
            wall.set(wall.now() + seconds + 1.0);
            key_game_answer(game, random.bounded(1.0) < hard
                                      ? confusion.value(item, QStringLiteral("T"))
                                      : item);
            game.next_question();
        }
        if (day < 9)
            continue;
        window.show();
        parts.tabs()->setCurrentIndex(4);
        QApplication::processEvents();
        save(window, out + "/progress_tab.png");
    }
    QSettings(QStringLiteral("Varnholt"), QStringLiteral("Quorvel")).remove("koch_lesson");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QTemporaryDir data; // the progress database of the scripted sessions
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(out);

    for (const QString& language : {QStringLiteral("en"), QStringLiteral("pt")}) {
        QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel"))
            .setValue("language", language);
        KeyingRig rig;
        MainWindow window(Platform{rig.paddle, rig.audio, rig.clock, rig.clock}, true, nullptr,
                          &rig.station);
        const WindowParts parts(window);
        window.show();
        // "CQ DE PY2AAA K"
        key_text(rig, "-.-./--.- -../. .--./-.--/..---/.-/.-/.- -.-");
        app.processEvents();
        if (language == QStringLiteral("pt")) {
            save(window, out + "/decoder_tab_pt.png");
            continue;
        }
        save(window, out + "/decoder_tab.png");
        parts.decoder_tab()->show_morse_table();
        if (auto* box = window.findChild<QMessageBox*>()) {
            save_box_over(window, *box, out + "/message_box.png");
            box->close();
        }
        parts.tabs()->setCurrentIndex(1);
        app.processEvents();
        save(window, out + "/trainer_tab.png");
        parts.tabs()->setCurrentIndex(2);
        app.processEvents();
        save(window, out + "/game_tab.png");
        parts.tabs()->setCurrentIndex(3);
        QTimer::singleShot(2500, &app, &QApplication::quit); // let the chat try its server
        app.exec();
        save(window, out + "/chat_tab.png");
    }
    QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel")).setValue("language", "en");
    scripted_week(out);
    return 0;
}
