// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

// The paddle interface's USB HID handle, as the keying engine's paddle reader
// sees it (on its own thread). One production implementation over hidapi;
// tests script one of their own.
class PaddleDevice {
  public:
    virtual ~PaddleDevice() = default;

    // Tries to open the interface; true when a handle is open afterwards.
    virtual bool open() = 0;
    virtual bool is_open() const = 0;

    // Reads one input report, waiting at most timeout_ms: the number of bytes
    // read, 0 when nothing arrived, -1 when the device failed (unplugged).
    virtual int read(unsigned char* buffer, std::size_t length, int timeout_ms) = 0;

    virtual void close() = 0;

    // A device that can tell when a new interface may have appeared calls
    // this back (on the GUI thread); the reader then need not look for an
    // absent paddle. Null stops the calls. Returns false when the device
    // cannot tell.
    // By value: a device that can tell keeps the callback.
    virtual bool notify_arrival(
        std::function<void()> /*callback*/) // NOLINT(performance-unnecessary-value-param)
    {
        return false;
    }
};
