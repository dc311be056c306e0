// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class AudioOutput;
class Clock;
class KeyingEngine;
class PaddleDevice;
class PaddleReader;
class SilentStream;

// The keying engine with everything that drives it, built once at start-up:
// the sound device's stream as its sample clock (or, with no device, a
// steady-clock stream of its own), its publisher thread and the HID paddle's
// reader thread. Stops them in the right order when it goes. With threads off
// (tests), nothing runs by itself: the test renders, polls and publishes.
class KeyingStation {
  public:
    KeyingStation(PaddleDevice& paddle, AudioOutput& audio, const Clock& steady,
                  bool threads = true);
    ~KeyingStation();
    KeyingStation(const KeyingStation&) = delete;
    KeyingStation& operator=(const KeyingStation&) = delete;

    KeyingEngine& engine() { return *keying; }
    PaddleReader& paddle_reader() { return *reader; }
    // True when the sound device clocks the engine.
    bool on_sound_device() const { return device_clocked; }

  private:
    AudioOutput& audio;
    std::unique_ptr<KeyingEngine> keying;
    std::unique_ptr<SilentStream> silent;
    std::unique_ptr<PaddleReader> reader;
    bool device_clocked = false;
    bool running = false;
};
