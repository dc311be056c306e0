// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class MainWindow;

// The program's start-up, in its fixed order: the paddle library, the audio
// output (whether it opened is handed to the window), the application object,
// the main window;
// then the event loop until the window closes or SIGTERM/SIGINT arrives.
// The paddle library is shut down last. --help and --version are answered,
// and an export (--export) is run, before any of it.
class Startup {
  public:
    // shown: called once the window is shown (the real program passes nothing).
    static int run(int argc, char* argv[], const std::function<void(MainWindow&)>& shown = {});
};
