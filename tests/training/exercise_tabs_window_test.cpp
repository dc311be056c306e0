// SPDX-License-Identifier: GPL-3.0-or-later
// The two exercise tabs inside the real main window, with its real timers and
// its keying engine clocked by its own thread: the trainer driven by the
// paddle through the status tick on tab 1, a game round on tab 2, and closing
// the window while a game playback is running.
#include "app/main_window.h"
#include "common/clock.h"
#include "decoder/decoder_tab.h"
#include "keying/engine/keying_engine.h"
#include "support/decoder_controls.h"
#include "support/game_controls.h"
#include "support/recording_audio_output.h"
#include "support/scripted_paddle.h"
#include "support/selection_controls.h"
#include "support/trainer_controls.h"
#include "support/window_parts.h"
#include "training/character_selection_panel.h"
#include "training/jogo_tab.h"
#include "training/treino_auditivo_tab.h"

#include <QCheckBox>
#include <QDial>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
void select_only(CharacterSelectionPanel& panel, const QString& letter)
{
    const SelectionControls boxes(panel);
    for (const auto* list : {&boxes.letter_checkboxes, &boxes.number_checkboxes,
                             &boxes.special_checkboxes, &boxes.commons_checkboxes}) {
        for (QCheckBox* box : *list)
            box->setChecked(box->text() == letter && list == &boxes.letter_checkboxes);
    }
}
} // namespace

class ExerciseTabsWindowTest : public QObject {
    Q_OBJECT

    ScriptedPaddle paddle;
    RecordingAudioOutput audio;
    SteadyClock monotonic;
    WallClock wall;
    QTemporaryDir clip_dir;
    QString previous_dir;

    Platform platform() { return Platform{paddle, audio, monotonic, wall}; }

  private slots:
    void initTestCase()
    {
        QVERIFY(clip_dir.isValid());
        QDir(clip_dir.path()).mkpath(QStringLiteral("audios_morse_en"));
        QFile clip(clip_dir.path() + QStringLiteral("/audios_morse_en/E.wav"));
        QVERIFY(clip.open(QIODevice::WriteOnly));
        previous_dir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(clip_dir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(previous_dir); }

    void init()
    {
        QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel")).clear();
        QSettings(QStringLiteral("Varnholt"), QStringLiteral("Quorvel")).clear();
        audio.clear();
        audio.clip_busy_polls = 0;
    }

    // Dash: a new item; dot: a replay; both: the reveal, spoken.
    void trainer_gestures_through_the_status_tick()
    {
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        DecoderControls(*parts.decoder_tab()).wpm_dial->setValue(50);
        TreinoAuditivoTab& trainer = *parts.auditivo_tab();
        select_only(*TrainerControls(trainer).panel, QStringLiteral("E"));
        parts.tabs()->setCurrentIndex(1);
        // Each item played, told by the engine when its sound has ended.
        int played = 0;
        connect(&window.keying(), &KeyingEngine::sound_finished, this,
                [&played](quint32, double) { ++played; });

        paddle.press(false, true);
        // E drawn and played.
        QTRY_COMPARE(played, 1);
        paddle.press(false, false);
        QTRY_VERIFY(!trainer.gestures().dash_held());
        QCOMPARE(TrainerControls(trainer).char_label->text(), QStringLiteral("***"));

        paddle.press(true, false);
        QTRY_COMPARE(played, 2);
        paddle.press(false, false);
        QTRY_VERIFY(!trainer.gestures().dot_held());

        paddle.press(true, true);
        QTRY_COMPARE(TrainerControls(trainer).char_label->text(), QStringLiteral("E"));
        QCOMPARE(audio.clips(), QStringList{"audios_morse_en/E.wav"});
        paddle.press(false, false);
        QTRY_VERIFY(!trainer.gestures().dot_held() && !trainer.gestures().dash_held());
        QTest::qWait(300); // the gesture timers find nothing more to do
        QCOMPARE(played, 2);
        QCOMPARE(trainer.sound_playing(), quint32(0));
    }

    // START, a keyed answer, the verdict, and the next question after the pause.
    void game_round_on_tab_two()
    {
        MainWindow window(platform(), true);
        const WindowParts parts(window);
        DecoderControls(*parts.decoder_tab()).wpm_dial->setValue(50);
        JogoTab& game = *parts.jogo_tab();
        const GameControls controls(game);
        select_only(*controls.panel, QStringLiteral("E"));
        controls.delay_dial->setValue(1);
        parts.tabs()->setCurrentIndex(2);

        QTest::mouseClick(controls.start_button, Qt::LeftButton);
        QTRY_VERIFY(game.rules().waiting_input());
        QCOMPARE(audio.clips(), QStringList{"audios_morse_en/E.wav"});
        // Seen on two successive 5 ms reads: one dot, however late they come.
        paddle.press(true, false);
        paddle.press(false, false);
        QTRY_COMPARE(controls.result_label->text(), QStringLiteral("Correto | E"));
        QCOMPARE(game.rules().score().hits, 1);
        QTRY_COMPARE(game.rules().score().total, 2);
        QTRY_VERIFY(game.rules().waiting_input());
    }

    // The clip "plays" for a very long time: closing must not wait for it.
    void closing_the_window_during_a_playback()
    {
        audio.clip_busy_polls = 100000000;
        auto window = std::make_unique<MainWindow>(platform(), true);
        const WindowParts parts(*window);
        JogoTab& game = *parts.jogo_tab();
        const GameControls controls(game);
        select_only(*controls.panel, QStringLiteral("E"));
        parts.tabs()->setCurrentIndex(2);
        window->show();
        QTest::mouseClick(controls.start_button, Qt::LeftButton);
        QTRY_COMPARE(audio.clips().size(), 1);
        QVERIFY(controls.clip_watch->isActive());
        window->close();
        window.reset();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(ExerciseTabsWindowTest)
#include "exercise_tabs_window_test.moc"
