// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <utility>

// A chat or cw on its way to a room: its text as UTF-8, and the same as one
// unfragmented, unmasked WebSocket text frame, as a server writes it. The
// frame is made at its first use and then shared by every member, so a room
// costs one framing rather than a conversion and a framing per member.
class RelayFrame {
  public:
    explicit RelayFrame(QByteArray payload) : text(std::move(payload)) {}

    const QByteArray& payload() const { return text; }
    const QByteArray& wire();

  private:
    QByteArray text;
    QByteArray framed;
};
