// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/termination_watcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The one thing a signal handler may safely do: write a byte to a socket that
// the event loop watches.
int signal_pipe[2] = {-1, -1};

void forward_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}
} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
    // Without the pair no handler is installed, and both signals keep the handling they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0)
        return;
    // forward_signal writes to end 0, so its byte comes out at end 1.
    notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationWatcher::on_signal);
    struct sigaction action = {};
    action.sa_handler = forward_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Default handling comes back first, so no later signal writes to a descriptor closed below.
TerminationWatcher::~TerminationWatcher()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // Goes before its descriptor is closed; left to QObject, this child would outlive the loop
    // below.
    delete notifier;
    for (int& fd : signal_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationWatcher::on_signal()
{
    char byte;
    // Left unread, the byte would keep the socket readable and the notifier firing.
    [[maybe_unused]] const ssize_t count = ::read(signal_pipe[1], &byte, 1);
    QCoreApplication::quit();
}
