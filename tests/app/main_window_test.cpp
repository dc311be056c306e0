// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its tabs and status bar, the language choice, the About
// box, the theme, and keying through it with its real timers.
#include "app/main_window.h"
#include "chat/chat_tab.h"
#include "common/clock.h"
#include "common/language_manager.h"
#include "decoder/decoder_tab.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_station.h"
#include "progress/progress_tab.h"
#include "support/decoder_controls.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"
#include "support/stdout_capture.h"
#include "support/window_parts.h"
#include "training/jogo_tab.h"
#include "training/treino_auditivo_tab.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {
QSettings main_store()
{
    return QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel"));
}

QColor colour_at(QWidget* widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}
} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init()
    {
        main_store().clear();
        paddle.plug();
        paddle.close();
    }

    // The window opens at 1280x820 where the screen has room for it, and
    // otherwise fills the screen's free area (a panel may take part of it),
    // so that its status bar is never below the screen's edge.
    void opening_geometry_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<std::optional<QRect>>("opened");
        QTest::newRow("1920x1080: room to spare")
            << QRect(0, 0, 1920, 1080) << std::optional<QRect>();
        QTest::newRow("exactly 1280x820") << QRect(0, 0, 1280, 820) << std::optional<QRect>();
        QTest::newRow("1366x768 laptop")
            << QRect(0, 0, 1366, 768) << std::optional<QRect>(QRect(0, 0, 1366, 768));
        QTest::newRow("1280x720") << QRect(0, 0, 1280, 720)
                                  << std::optional<QRect>(QRect(0, 0, 1280, 720));
        QTest::newRow("1366x768 with a 32 px top panel")
            << QRect(0, 32, 1366, 736) << std::optional<QRect>(QRect(0, 32, 1366, 736));
        QTest::newRow("second screen to the right, too narrow")
            << QRect(1920, 0, 1024, 900) << std::optional<QRect>(QRect(1920, 0, 1024, 900));
    }

    void opening_geometry()
    {
        QFETCH(QRect, available);
        QFETCH(std::optional<QRect>, opened);
        QCOMPARE(MainWindow::opening_geometry(available), opened);
    }

    void window_tabs_and_status_bar()
    {
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestrun"));
        // Its size follows the screen: opening_geometry above, and
        // window_fit_test on real screens of three sizes.
        QCOMPARE(parts.tabs()->count(), 5);
        const QStringList titles = {"Decoder", "Listening Trainer", "Keying Game", "CW Chat",
                                    "Progress"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(parts.tabs()->tabText(i), titles[i]);
        QCOMPARE(parts.hid_label()->text(), QStringLiteral("Paddle: waiting..."));
        QCOMPARE(parts.audio_label()->text(), QStringLiteral("Audio: OK"));
        QCOMPARE(parts.dot_label()->text(), QStringLiteral("DOT: OFF"));
        QCOMPARE(parts.dash_label()->text(), QStringLiteral("DASH: OFF"));
        QCOMPARE(parts.language_combo()->objectName(), QStringLiteral("languageCombo"));
        QCOMPARE(parts.language_combo()->currentText(), QStringLiteral("English"));
        QCOMPARE(parts.about_button()->text(), QStringLiteral("About"));
    }

    // The real program builds only the first page before the window is first
    // painted; the tab bar and status bar of that frame are the same, and the
    // other pages come after it, or at once when their tab is chosen first.
    // Started as the program starts it, the window is mapped empty and
    // filled before the event loop paints it: the same first frame.
    void later_tabs_built_after_first_frame_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("mapped_empty");
        QTest::newRow("first frame painted") << -1 << false;
        for (int index = 1; index < 5; ++index)
            QTest::newRow(qPrintable(QStringLiteral("tab %1 chosen first").arg(index)))
                << index << false;
        QTest::newRow("mapped empty, first frame painted") << -1 << true;
        QTest::newRow("mapped empty, tab 3 chosen first") << 3 << true;
    }

    void later_tabs_built_after_first_frame()
    {
        QFETCH(int, chosen);
        QFETCH(bool, mapped_empty);
        // Made before the window and stopped after it, as the program does.
        std::optional<KeyingStation> station;
        if (mapped_empty)
            station.emplace(paddle, audio, clock);
        MainWindow window(platform(), !mapped_empty, nullptr, nullptr,
                          mapped_empty ? MainWindow::TabBuilding::AfterMapped
                                       : MainWindow::TabBuilding::AfterFirstFrame);
        if (mapped_empty) {
            QVERIFY(!window.findChild<QTabWidget*>() && !window.findChild<QLabel*>());
            window.show();
            window.fill(true, *station);
            QCOMPARE(&window.keying(), &station->engine());
        }
        const WindowParts parts(window);
        const QStringList titles = {"Decoder", "Listening Trainer", "Keying Game", "CW Chat",
                                    "Progress"};
        QCOMPARE(parts.tabs()->count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(parts.tabs()->tabText(i), titles[i]);
        QCOMPARE(parts.tabs()->widget(0), parts.decoder_tab());
        QCOMPARE(parts.audio_label()->text(), QStringLiteral("Audio: OK"));
        QVERIFY(!parts.chat_tab() && !parts.progress_tab());

        if (chosen < 0) {
            window.show();
            QTRY_VERIFY(parts.progress_tab() != nullptr);
        } else {
            parts.tabs()->setCurrentIndex(chosen);
            QVERIFY(parts.progress_tab() != nullptr);
        }
        QCOMPARE(parts.tabs()->currentIndex(), std::max(chosen, 0));
        const QList<QWidget*> pages = {parts.decoder_tab(), parts.auditivo_tab(), parts.jogo_tab(),
                                       parts.chat_tab(), parts.progress_tab()};
        QCOMPARE(parts.tabs()->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(parts.tabs()->widget(i), pages[i]);
            QCOMPARE(parts.tabs()->tabText(i), titles[i]);
        }
    }

    // The status bar follows the engine's device and paddle reports.
    void status_bar_shows_paddle_and_levels()
    {
        MainWindow window(platform(), false);
        const WindowParts parts(window);
        QCOMPARE(parts.audio_label()->text(), QStringLiteral("Audio: unavailable"));
        paddle.press(false, true);
        QTRY_COMPARE(parts.hid_label()->text(), QStringLiteral("Paddle: connected"));
        QTRY_COMPARE(parts.dash_label()->text(), QStringLiteral("DASH: ON"));
        QCOMPARE(parts.dot_label()->text(), QStringLiteral("DOT: OFF"));
        paddle.unplug();
        QTRY_COMPARE(parts.hid_label()->text(), QStringLiteral("Paddle: disconnected"));
        QTRY_COMPARE(parts.dash_label()->text(), QStringLiteral("DASH: OFF"));
    }

    // Each tab, when shown, has the engine run its keyer: the decoder's for
    // the decoder and the game, the chat's for the chat, none for the trainer.
    void shown_tab_chooses_the_keyer_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<KeyingEngine::Route>("keyer");
        QTest::newRow("decoder") << 0 << KeyingEngine::Route::Decoder;
        QTest::newRow("trainer") << 1 << KeyingEngine::Route::None;
        QTest::newRow("game") << 2 << KeyingEngine::Route::Decoder;
        QTest::newRow("chat") << 3 << KeyingEngine::Route::Chat;
    }
    void shown_tab_chooses_the_keyer()
    {
        QFETCH(int, index);
        QFETCH(KeyingEngine::Route, keyer);
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        QCOMPARE(window.keying().route(), KeyingEngine::Route::Decoder);
        parts.tabs()->setCurrentIndex(3 - index); // from another tab first
        parts.tabs()->setCurrentIndex(index);
        QCOMPARE(window.keying().route(), keyer);
    }

    void stored_portuguese_starts_in_portuguese()
    {
        main_store().setValue("language", "pt");
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        QCOMPARE(parts.language_combo()->currentText(), QStringLiteral("Português"));
        QCOMPARE(parts.tabs()->tabText(0), QStringLiteral("Decodificador"));
        QVERIFY(window.findChildren<QMessageBox*>().isEmpty());
    }

    void unknown_language_shows_keys_and_english_choice()
    {
        main_store().setValue("language", "fr");
        StdoutCapture out;
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        QVERIFY(out.text().startsWith("Erro carregando idioma: "));
        QCOMPARE(parts.tabs()->tabText(0), QStringLiteral("tab_decoder"));
        QCOMPARE(parts.dot_label()->text(), QStringLiteral("DOT: OFF"));
        QCOMPARE(parts.language_combo()->currentText(), QStringLiteral("English"));
    }

    void choosing_portuguese_stores_it_and_asks_for_a_restart()
    {
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        parts.language_combo()->setCurrentIndex(1);
        QCOMPARE(main_store().value("language").toString(), QStringLiteral("pt"));
        const auto boxes = window.findChildren<QMessageBox*>();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0]->windowTitle(), QStringLiteral("Language"));
        QCOMPARE(boxes[0]->text(),
                 QStringLiteral("Restart the program to apply the new language."));
        QCOMPARE(parts.tabs()->tabText(0), QStringLiteral("Decoder")); // until the next start
    }

    void about_box()
    {
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        parts.about_button()->click();
        QMessageBox* box = window.findChild<QMessageBox*>(QStringLiteral("aboutBox"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("About"));
        QCOMPARE(box->text().split('\n'),
                 QStringList({"Kestrun", "", "Version 1.0", "", "This software is intended for",
                              "educational and training purposes."}));
        QCOMPARE(box->buttons().size(), 1);
        QVERIFY(box->styleSheet().contains("min-width: 420px"));
    }

    void theme_named_rules_win()
    {
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        QCOMPARE(window.styleSheet(), Theme::style_sheet());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The language choice stays gold although the plain combo rule comes later.
        QComboBox* combo = parts.language_combo();
        QCOMPARE(colour_at(combo, QPoint(4, combo->height() / 2)), QColor("#B88A1E"));
        // The buffer display keeps its 12 px padding although the plain label rule comes later.
        QLabel* buffer = DecoderControls(*parts.decoder_tab()).buffer_label;
        QVERIFY2(buffer->sizeHint().height() >= 34 + 2 * 12,
                 qPrintable(QString::number(buffer->sizeHint().height())));
        QCOMPARE(colour_at(buffer, QPoint(buffer->width() / 2, 3)), QColor("#0B0F13"));
    }

    void message_boxes_carry_the_theme()
    {
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        window.show();
        parts.decoder_tab()->save_settings();
        QMessageBox* box = parts.decoder_tab()->findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QAbstractButton* ok = box->buttons().first();
        QCOMPARE(colour_at(ok, QPoint(ok->width() / 2, 2)), QColor("#2D6CDF"));
    }

    void keying_with_real_timers_decodes()
    {
        SteadyClock steady;
        WallClock wall;
        RecordingAudioOutput timed_audio(&steady);
        MainWindow window(Platform{paddle, timed_audio, steady, wall}, true);
        const WindowParts parts(window);
        QSignalSpy elements(&window.keying(), &KeyingEngine::element_started);
        // At 10 WPM (a unit of 120 ms) the dash is pressed in the middle of
        // the time it may start in, so a slow machine keys the same.
        DecoderControls(*parts.decoder_tab()).wpm_dial->setValue(10);
        paddle.press(true, false);
        QTest::qWait(30);
        paddle.press(false, false);
        QTest::qWait(330);
        paddle.press(false, true);
        QTest::qWait(30);
        paddle.press(false, false);
        QTRY_COMPARE_WITH_TIMEOUT(DecoderControls(*parts.decoder_tab()).decoded_text(),
                                  QStringLiteral("A "), 3000);
        QCOMPARE(DecoderControls(*parts.decoder_tab()).history_text->toPlainText(),
                 QStringLiteral(".- -> A\n[space]"));
        QTRY_COMPARE(parts.dot_label()->text(), QStringLiteral("DOT: OFF"));
        QCOMPARE(elements.size(), 2);
        // The sidetone is made in the sound stream, not played as tones.
        QVERIFY(timed_audio.tones().empty());
    }

  private:
    Platform platform() { return Platform{paddle, audio, clock, clock}; }

    ScriptedPaddle paddle;
    SteadyClock clock;
    RecordingAudioOutput audio;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
