// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/paddle/hid_paddle_device.h"

#include <QFileSystemWatcher>

#include <hidapi.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>

namespace {

double monotonic_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::uint64_t mix(std::uint64_t hash, std::uint64_t value)
{
    return (hash ^ value) * 1099511628211ULL; // FNV-1a step
}

std::uint64_t stat_signature(const struct stat& st)
{
    std::uint64_t h = 14695981039346656037ULL;
    h = mix(h, static_cast<std::uint64_t>(st.st_ino));
    h = mix(h, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
    h = mix(h, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    h = mix(h, static_cast<std::uint64_t>(st.st_ctim.tv_sec));
    h = mix(h, static_cast<std::uint64_t>(st.st_ctim.tv_nsec));
    h = mix(h, static_cast<std::uint64_t>(st.st_mode));
    return h;
}

std::vector<QByteArray> list_hidraw_nodes(const QByteArray& dir)
{
    std::vector<QByteArray> nodes;
    if (DIR* d = ::opendir(dir.constData())) {
        while (const dirent* entry = ::readdir(d)) {
            if (std::strncmp(entry->d_name, "hidraw", 6) == 0)
                nodes.push_back(dir + '/' + entry->d_name);
        }
        ::closedir(d);
    }
    return nodes;
}

} // namespace

HidPaddleDevice::HidPaddleDevice(QString dir) : device_dir(std::move(dir)) {}

HidPaddleDevice::~HidPaddleDevice()
{
    close();
}

bool HidPaddleDevice::notify_arrival(std::function<void()> callback)
{
    arrival_callback = std::move(callback);
    watcher.reset();
    if (!arrival_callback)
        return false;
    watcher = std::make_unique<QFileSystemWatcher>();
    if (!watcher->addPath(device_dir)) {
        watcher.reset();
        return false;
    }
    // A new node shows as a change of the folder; udev setting a node's
    // permissions shows as a change of the node (inotify's attribute event).
    // On the window's thread, while the paddle's reader thread may be in
    // open(): the nodes are listed afresh here, sharing nothing with it.
    auto changed = [this](const QString&) {
        for (const QByteArray& node : list_hidraw_nodes(device_dir.toLocal8Bit()))
            watcher->addPath(QString::fromLocal8Bit(node));
        if (arrival_callback)
            arrival_callback();
    };
    QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged, changed);
    QObject::connect(watcher.get(), &QFileSystemWatcher::fileChanged, changed);
    for (const QByteArray& node : list_hidraw_nodes(device_dir.toLocal8Bit()))
        watcher->addPath(QString::fromLocal8Bit(node));
    return true;
}

// The folder's own times change when a node is added or removed; each hidraw
// node's change time moves when udev sets its owner, mode or ACL. The list of
// nodes is read again only when the folder changed.
std::uint64_t HidPaddleDevice::hidraw_signature()
{
    const QByteArray dir = device_dir.toLocal8Bit();
    struct stat st;
    if (::stat(dir.constData(), &st) != 0)
        return 0;
    std::uint64_t h = stat_signature(st);
    if (!have_node_list || h != dir_signature) {
        dir_signature = h;
        have_node_list = true;
        hidraw_nodes = list_hidraw_nodes(dir);
    }
    for (const QByteArray& path : hidraw_nodes) {
        if (::stat(path.constData(), &st) == 0)
            h = mix(h, stat_signature(st));
    }
    return h;
}

bool HidPaddleDevice::open()
{
    if (handle)
        return true;
    const double now = monotonic_seconds();
    // Cheap check first: the folder's times. Only when they moved, or the
    // safety interval passed, do we list the nodes and try hid_open.
    const std::uint64_t signature = hidraw_signature();
    if (have_signature && signature == last_signature && now - last_attempt_time < RETRY_INTERVAL_S)
        return false;
    have_signature = true;
    last_signature = signature;
    last_attempt_time = now;
    ++attempts;
    handle = hid_open(VID, PID, nullptr);
    return handle != nullptr;
}

int HidPaddleDevice::read(unsigned char* buffer, std::size_t length, int timeout_ms)
{
    if (!handle)
        return -1;
    return hid_read_timeout(handle, buffer, length, timeout_ms);
}

void HidPaddleDevice::close()
{
    if (handle) {
        hid_close(handle);
        handle = nullptr;
    }
    // After a drop, look again at once: the node may already be back.
    have_signature = false;
}
