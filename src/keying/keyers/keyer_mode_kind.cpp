// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/keyers/keyer_mode_kind.h"

#include "keying/keyers/bug_keyer_mode.h"
#include "keying/keyers/iambic_keyer_mode.h"
#include "keying/keyers/straight_keyer_mode.h"
#include "keying/keyers/ultimatic_keyer_mode.h"

namespace keyer_modes {

// Maps the keyer kinds to their stored names and to the objects that carry them out. The list and
// the enum are tied by position: name() and from_name() cast between index and kind, so both must
// keep the same order.
const QStringList& names()
{
    static const QStringList list{QStringLiteral("basic"),    QStringLiteral("iambic_a"),
                                  QStringLiteral("iambic_b"), QStringLiteral("ultimatic"),
                                  QStringLiteral("bug"),      QStringLiteral("straight")};
    return list;
}

QString name(KeyerModeKind kind)
{
    // value() gives an empty string for an index outside the list.
    return names().value(static_cast<int>(kind));
}

KeyerModeKind from_name(const QString& name)
{
    // Trimming and lowering let " Iambic_B " match iambic_b, index 2.
    const int index = names().indexOf(name.trimmed().toLower());
    return index < 0 ? KeyerModeKind::basic : static_cast<KeyerModeKind>(index);
}

std::unique_ptr<KeyerMode> create(KeyerModeKind kind)
{
    switch (kind) {
    case KeyerModeKind::basic:
        // Null is a normal answer here, so callers must test for it before use.
        return nullptr;
    case KeyerModeKind::iambic_a:
        return std::make_unique<IambicKeyerMode>(IambicKeyerMode::Variant::a);
    case KeyerModeKind::iambic_b:
        return std::make_unique<IambicKeyerMode>(IambicKeyerMode::Variant::b);
    case KeyerModeKind::ultimatic:
        return std::make_unique<UltimaticKeyerMode>();
    case KeyerModeKind::bug:
        return std::make_unique<BugKeyerMode>();
    case KeyerModeKind::straight:
        return std::make_unique<StraightKeyerMode>();
    }
    return nullptr;
}

bool hand_timed(KeyerModeKind kind)
{
    return kind == KeyerModeKind::bug || kind == KeyerModeKind::straight;
}

} // namespace keyer_modes
