#include "app/startup.h"

#include "app/main_window.h"
#include "app/termination_watcher.h"
#include "audio/sdl_audio_output.h"
#include "common/clock.h"
#include "decoder/hid_paddle_device.h"

#include <QApplication>

#include <hidapi.h>

bool AUDIO_OK = false;

int Startup::run(int argc, char* argv[], const std::function<void(MainWindow&)>& shown)
{
    hid_init();
    int code = 0;
    {
        SdlAudioOutput audio;
        AUDIO_OK = audio.open();
        QApplication app(argc, argv);
        TerminationWatcher termination;
        HidPaddleDevice paddle;
        SteadyClock monotonic;
        WallClock wall;
        MainWindow window(Platform{paddle, audio, monotonic, wall}, AUDIO_OK);
        window.show();
        if (shown)
            shown(window);
        code = app.exec();
    }
    hid_exit();
    return code;
}
