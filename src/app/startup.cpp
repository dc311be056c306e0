#include "app/startup.h"

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/startup_trace.h"
#include "app/termination_watcher.h"
#include "audio/sdl_audio_output.h"
#include "common/clock.h"
#include "decoder/hid_paddle_device.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include <hidapi.h>

bool AUDIO_OK = false;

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
    hid_init();
    StartupTrace::mark("paddle library");
    int code = 0;
    {
        SdlAudioOutput audio;
        AUDIO_OK = audio.open();
        StartupTrace::mark("audio output");
        QApplication app(argc, argv);
        StartupTrace::mark("application object");
        TerminationWatcher termination;
        HidPaddleDevice paddle;
        SteadyClock monotonic;
        WallClock wall;
        MainWindow window(Platform{paddle, audio, monotonic, wall}, AUDIO_OK);
        StartupTrace::mark("main window built");
        window.show();
        StartupTrace::mark("shown");
        QTimer::singleShot(0, [] { StartupTrace::mark("event loop running"); });
        if (shown)
            shown(window);
        code = app.exec();
    }
    hid_exit();
    return code;
}
