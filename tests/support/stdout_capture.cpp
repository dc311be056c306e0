// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/stdout_capture.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Points the standard output descriptor at a temporary file and puts it back on destruction. The
// whole process is affected, so nested captures must end in reverse order.
StdoutCapture::StdoutCapture()
{
    path = QDir::temp().filePath(QStringLiteral("stdout-capture-%1-%2.txt")
                                     .arg(::getpid())
                                     .arg(reinterpret_cast<quintptr>(this)));
    // Sends earlier buffered text to the old output, keeping it out of the capture.
    std::fflush(stdout);
    saved_fd = ::dup(STDOUT_FILENO);
    capture_fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    ::dup2(capture_fd, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    // Buffered text must reach the file before the descriptor is restored.
    std::fflush(stdout);
    ::dup2(saved_fd, STDOUT_FILENO);
    ::close(saved_fd);
    ::close(capture_fd);
    QFile::remove(path);
}

QString StdoutCapture::text()
{
    std::fflush(stdout);
    // A separate handle leaves the capture's write position untouched.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
