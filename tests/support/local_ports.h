// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QtGlobal>

// Loopback ports the system hands out as free, for the servers and programs
// a test or a benchmark starts.
namespace local_ports {
// `count` ports, all held until every one is known so none is handed out
// twice; empty when one cannot be had.
QList<quint16> free_ports(int count);
// One port; 0 when none can be had.
quint16 free_port();
} // namespace local_ports
