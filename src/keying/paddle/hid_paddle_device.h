// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/paddle/paddle_device.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFileSystemWatcher;
struct hid_device_;

// The paddle over hidapi. hid_open enumerates every HID device (tens of
// microseconds, more on a desktop with many devices), so while no paddle is
// open a new attempt is made only when the hidraw device nodes changed (added,
// removed, or their permissions set by udev) and, as a safety net, at least
// once a second. With notify_arrival the reader need not look at all while no
// paddle is there, since the folder is watched (inotify) for new or changed
// nodes. open, read and close belong to the reader's thread; the watcher and
// its callback to the window's thread.
class HidPaddleDevice final : public PaddleDevice {
  public:
    static constexpr unsigned short VID = 0x0483;
    static constexpr unsigned short PID = 0x5750;
    static constexpr double RETRY_INTERVAL_S = 1.0;

    explicit HidPaddleDevice(QString device_dir = QStringLiteral("/dev"));
    ~HidPaddleDevice() override;
    HidPaddleDevice(const HidPaddleDevice&) = delete;
    HidPaddleDevice& operator=(const HidPaddleDevice&) = delete;

    bool open() override;
    bool notify_arrival(std::function<void()> callback) override;
    bool is_open() const override { return handle != nullptr; }
    int read(unsigned char* buffer, std::size_t length, int timeout_ms) override;
    void close() override;

    // How many times hid_open was actually called (for the idle-cost figures).
    long open_attempts() const { return attempts; }

  private:
    std::uint64_t hidraw_signature();

    QString device_dir;
    bool have_node_list = false;
    std::uint64_t dir_signature = 0;
    std::vector<QByteArray> hidraw_nodes;
    hid_device_* handle = nullptr;
    bool have_signature = false;
    std::uint64_t last_signature = 0;
    double last_attempt_time = 0.0;
    long attempts = 0;
    std::unique_ptr<QFileSystemWatcher> watcher;
    std::function<void()> arrival_callback;
};
