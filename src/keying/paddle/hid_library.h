// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hidapi library, initialised for as long as this object lives: made
// once by start-up before anything opens a paddle, and shut down after every
// paddle has closed.
class HidLibrary {
  public:
    HidLibrary();
    ~HidLibrary();
    HidLibrary(const HidLibrary&) = delete;
    HidLibrary& operator=(const HidLibrary&) = delete;
};
