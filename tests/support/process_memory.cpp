// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace process_memory {
namespace {
// Scans a Linux process status file for one field and returns its number, or 0 when the file or
// the field is absent.
double read_status(const QString& path, const char* field)
{
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon makes the whole name match, not just its beginning.
    const QByteArray key = QByteArray(field) + ':';
    // "VmRSS:   1234 kB" is cut to "1234 kB", then to 1234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}
} // namespace

double status_kb(const char* field)
{
    return read_status(QStringLiteral("/proc/self/status"), field);
}

double status_kb(qint64 pid, const char* field)
{
    return read_status(QStringLiteral("/proc/%1/status").arg(pid), field);
}

} // namespace process_memory
