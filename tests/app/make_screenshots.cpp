// Renders the main window's four tabs, after a little real use, to PNG files
// for the README: decoder_tab.png, trainer_tab.png, game_tab.png,
// chat_tab.png, decoder_tab_pt.png and message_box.png (the Morse table's box
// over the window) in the given folder.
#include "app/main_window.h"
#include "decoder/decoder_tab.h"
#include "support/manual_clock.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"
#include "training/jogo_tab.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Keys text on the decoder tab through the scripted paddle, one 5 ms tick at a time.
void key_text(MainWindow& window, ManualClock& clock, ScriptedPaddle& paddle, const QString& code)
{
    DecoderTab& tab = *window.decoder_tab;
    auto run = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.005); ++i) {
            clock.advance(0.005);
            tab.update_loop();
        }
    };
    for (const QChar symbol : code) {
        if (symbol == ' ') {
            run(0.5);
            continue;
        }
        if (symbol == '/') {
            run(0.15);
            continue;
        }
        // Held a little, so the press is seen even when the allowed start
        // falls a tick or two after it.
        paddle.press(symbol == '.', symbol == '-');
        run(0.03);
        paddle.press(false, false);
        run(symbol == '.' ? 0.09 : 0.21);
    }
    run(0.6);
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

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(out);

    for (const QString& language : {QStringLiteral("en"), QStringLiteral("pt")}) {
        QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel")).setValue("language", language);
        ManualClock clock;
        ScriptedPaddle paddle;
        RecordingAudioOutput audio(&clock);
        MainWindow window(Platform{paddle, audio, clock, clock}, true);
        window.decoder_tab->timer->stop();
        window.show();
        // "CQ DE PY2AAA K"
        key_text(window, clock, paddle,
                 "-.-./--.- -../. .--./-.--/..---/.-/.-/.- -.-");
        app.processEvents();
        if (language == QStringLiteral("pt")) {
            save(window, out + "/decoder_tab_pt.png");
            continue;
        }
        save(window, out + "/decoder_tab.png");
        window.decoder_tab->show_morse_table();
        if (auto* box = window.findChild<QMessageBox*>()) {
            save_box_over(window, *box, out + "/message_box.png");
            box->close();
        }
        window.tabs->setCurrentIndex(1);
        app.processEvents();
        save(window, out + "/trainer_tab.png");
        window.tabs->setCurrentIndex(2);
        app.processEvents();
        save(window, out + "/game_tab.png");
        window.tabs->setCurrentIndex(3);
        QTimer::singleShot(2500, &app, &QApplication::quit); // let the chat try its server
        app.exec();
        save(window, out + "/chat_tab.png");
    }
    return 0;
}
