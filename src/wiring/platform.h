// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class AudioOutput;
class Clock;
class PaddleDevice;

// The outside world as the program sees it: handed to the main window, which
// hands it to every tab (with the keying engine built on it). The real
// program passes hidapi, SDL2_mixer and the system clocks; tests pass fakes.
struct Platform {
    PaddleDevice& paddle;
    AudioOutput& audio;
    const Clock& monotonic; // paddle edges, the keying engine and the trainer's gestures
    const Clock& wall;      // the chat's keyer and decoders
};
