// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/local_ports.h"

#include <QHostAddress>
#include <QTcpServer>

#include <memory>
#include <vector>

namespace local_ports {

// Each server listens on the default port 0, so the system picks a number. The vector closes them
// all on return, leaving the ports for the caller to bind.
QList<quint16> free_ports(int count)
{
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost))
            return {};
        ports << server->serverPort();
        held.push_back(std::move(server));
    }
    return ports;
}

quint16 free_port()
{
    // An empty list yields 0 here.
    return free_ports(1).value(0);
}

} // namespace local_ports
