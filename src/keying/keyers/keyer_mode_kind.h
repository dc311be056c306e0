// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class KeyerMode;

// The keyer behaviours an operator can choose, stored in the main settings
// store under `keyer_mode` by these names.
enum class KeyerModeKind { basic, iambic_a, iambic_b, ultimatic, bug, straight };

namespace keyer_modes {

// Every stored name, in the order the choice lists them.
const QStringList& names();

QString name(KeyerModeKind kind);

// The kind stored under `name`; anything unknown is the basic keyer.
KeyerModeKind from_name(const QString& name);

// A fresh keying behaviour of that kind; none for `basic`, which is the
// engine's own keyer with the iambic box.
std::unique_ptr<KeyerMode> create(KeyerModeKind kind);

// Modes whose marks are timed by the operator's hand, not by the clock, so
// their keying is read by the adaptive decoder.
bool hand_timed(KeyerModeKind kind);

} // namespace keyer_modes
