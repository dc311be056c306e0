// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace process_memory {

// Finds the line starting with the field name and a colon, then takes the number before the unit:
// "VmRSS:  51200 kB" gives 51200.
double status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}

} // namespace process_memory
