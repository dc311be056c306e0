// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/command_line.h"
#include "app/interrupt_poll.h"
#include "app/main_window.h"
#include "app/startup_trace.h"
#include "app/termination_watcher.h"
#include "audio/sdl_audio_output.h"
#include "common/clock.h"
#include "export/export_arguments.h"
#include "export/export_command.h"
#include "export/sndfile_writer.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_station.h"
#include "keying/paddle/hid_library.h"
#include "keying/paddle/hid_paddle_device.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {
// The sound device's buffer; KESTRUN_AUDIO_FRAMES may set another (64..4096)
// for measuring how the keying's delay follows it.
int buffer_frames()
{
    bool ok = false;
    const int frames = qEnvironmentVariableIntValue("KESTRUN_AUDIO_FRAMES", &ok);
    return ok && frames >= 64 && frames <= 4096 ? frames : SdlAudioOutput::BUFFER_FRAMES;
}

// For benchmarks only: KESTRUN_GUI_STALL_MS holds the window's thread that
// long at every element keyed, to show the rhythm does not depend on it.
void stall_window_if_asked(KeyingEngine& keying, QObject& context)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KESTRUN_GUI_STALL_MS", &ok);
    if (!ok || ms <= 0)
        return;
    QObject::connect(&keying, &KeyingEngine::element_started, &context,
                     [ms](QChar, double, KeyingEngine::Route) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                     });
}
} // namespace

int Startup::run(int argc, char* argv[], const std::function<void(MainWindow&)>& shown)
{
    StartupTrace::mark("main");
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> text = CommandLine::answer(arguments)) {
        std::fputs(text->toLocal8Bit().constData(), stdout);
        return 0;
    }
    // An export, like the answers above, needs no display, paddle or sound.
    if (ExportArguments::requested(arguments)) {
        SndfileWriter writer;
        InterruptPoll interrupts;
        ExportCommand command(writer, stderr, ::isatty(STDERR_FILENO) == 1,
                              [&interrupts] { return interrupts.interrupted(); });
        return command.run(arguments);
    }
    const HidLibrary paddle_library;
    StartupTrace::mark("paddle library");
    int code = 0;
    {
        SdlAudioOutput audio;
        QApplication app(argc, argv);
        StartupTrace::mark("application object");
        TerminationWatcher termination;
        HidPaddleDevice paddle;
        SteadyClock monotonic;
        WallClock wall;
        // Made before the window, so that it stops after the window has gone.
        std::optional<KeyingStation> station;
        // The window is mapped empty and filled before the event loop first
        // paints it, with the sound device opened in between: it appears
        // sooner, and its first frame shows what it would have shown, the
        // audio's state in the status bar included.
        MainWindow window(Platform{paddle, audio, monotonic, wall}, false, nullptr, nullptr,
                          MainWindow::TabBuilding::AfterMapped);
        StartupTrace::mark("main window made");
        window.show();
        StartupTrace::mark("shown");
        const bool audio_ok = audio.open(buffer_frames());
        StartupTrace::mark("audio output");
        // The keying runs on its own threads from here on.
        station.emplace(paddle, audio, monotonic);
        window.fill(audio_ok, *station);
        stall_window_if_asked(station->engine(), window);
        QTimer::singleShot(0, [] { StartupTrace::mark("event loop running"); });
        if (shown) {
            window.build_hidden_tabs();
            shown(window);
        }
        code = app.exec();
    }
    return code;
}
