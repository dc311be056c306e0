// SPDX-License-Identifier: GPL-3.0-or-later
// The window's event loop while the listening trainer plays a long item: the
// real main window (offscreen), its keying engine on SDL's sound stream
// (dummy driver unless SDL_AUDIODRIVER says otherwise), the group QTH at 25
// WPM with an effective speed of 4 WPM, 7.5 s. A 1 ms timer notes the
// longest gap between its ticks from the item's start until 2 s after it
// should have ended; a switch to the game's tab asked 1 s into the item notes
// how long it took to be seen. Prints both, for --runs N items (default 3).
#include "app/main_window.h"
#include "audio/sdl_audio_output.h"
#include "common/clock.h"
#include "support/decoder_controls.h"
#include "support/scripted_paddle.h"
#include "support/selection_controls.h"
#include "support/trainer_controls.h"
#include "support/window_parts.h"
#include "training/character_selection_panel.h"
#include "training/treino_auditivo_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDial>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Figures {
    double longest_stall_ms = 0;
    double stall_at_s = 0; // when the longest stall began, from the item's start
    double tab_switch_ms = 0;
    double item_call_ms = 0; // the call that draws and starts the item
};

Figures play_one(MainWindow& window)
{
    const WindowParts parts(window);
    TreinoAuditivoTab& trainer = *parts.auditivo_tab();
    Figures figures;
    QElapsedTimer clock;
    clock.start();
    qint64 last_tick = -1;
    qint64 item_asked = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last_tick >= 0 && double(now - last_tick) / 1e6 > figures.longest_stall_ms) {
            figures.longest_stall_ms = double(now - last_tick) / 1e6;
            figures.stall_at_s = double(last_tick - item_asked) / 1e9;
        }
        last_tick = now;
    });
    qint64 switch_asked = -1;
    QObject::connect(parts.tabs(), &QTabWidget::currentChanged, [&](int) {
        if (switch_asked >= 0 && figures.tab_switch_ms == 0)
            figures.tab_switch_ms = double(clock.nsecsElapsed() - switch_asked) / 1e6;
    });
    // The trainer's tab is shown and painted first: its first paint is no
    // part of the item's playback.
    parts.tabs()->setCurrentIndex(1);
    QTimer::singleShot(200, [&] {
        tick.start();
        item_asked = clock.nsecsElapsed();
        last_tick = item_asked; // the loop is free up to here
        trainer.new_character();
        figures.item_call_ms = double(clock.nsecsElapsed() - item_asked) / 1e6;
    });
    QTimer::singleShot(1200, [&] {
        // Counted from when it was due, 1 s into the item: a window held
        // by the item runs this timer late.
        switch_asked = item_asked + 1000000000;
        // The switch is made as the tab bar makes it, through the event loop.
        QMetaObject::invokeMethod(
            parts.tabs(), [&] { parts.tabs()->setCurrentIndex(2); }, Qt::QueuedConnection);
    });
    QEventLoop loop;
    QTimer::singleShot(9700, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("SDL_AUDIODRIVER").isEmpty())
        qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    QApplication app(argc, argv);

    ScriptedPaddle paddle;
    SdlAudioOutput audio;
    const bool audio_ok = audio.open();
    SteadyClock monotonic;
    WallClock wall;
    MainWindow window(Platform{paddle, audio, monotonic, wall}, audio_ok);
    const WindowParts parts(window);
    DecoderControls decoder(*parts.decoder_tab());
    decoder.wpm_dial->setValue(25);
    decoder.effective_spin->setValue(4);
    const SelectionControls boxes(*TrainerControls(*parts.auditivo_tab()).panel);
    for (const auto* list : {&boxes.letter_checkboxes, &boxes.number_checkboxes,
                             &boxes.special_checkboxes, &boxes.commons_checkboxes}) {
        for (QCheckBox* box : *list)
            box->setChecked(list == &boxes.commons_checkboxes && box->text() == "QTH");
    }
    window.show();

    std::printf("trainer item QTH at 25/4 WPM (7.5 s), audio %s\n", audio_ok ? "open" : "closed");
    for (int run = 1; run <= runs; ++run) {
        const Figures figures = play_one(window);
        std::printf("run %d: longest stall of the window's event loop %.1f ms (at %.2f s); tab "
                    "switch asked 1 s in, seen after %.1f ms; starting the item took %.1f ms\n",
                    run, figures.longest_stall_ms, figures.stall_at_s, figures.tab_switch_ms,
                    figures.item_call_ms);
        window.findChild<QTabWidget*>()->setCurrentIndex(0);
    }
    return 0;
}
