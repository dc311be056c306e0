#pragma once

class AudioOutput;
class Clock;
class PaddleDevice;

// The outside world as the program sees it: handed to the main window, which
// hands it to the decoder tab, through which every tab reaches it. The real
// program passes hidapi, SDL2_mixer and the system clocks; tests pass fakes.
struct Platform {
    PaddleDevice& paddle;
    AudioOutput& audio;
    const Clock& monotonic; // the keyer and the trainer's gestures
    const Clock& wall;      // the chat's keyer and decoders
};
