// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_morse.h"

#include "common/morse_table.h"

namespace chat_morse {

const QHash<QString, QString>& table()
{
    // Built once, on the first call; every later call returns a reference to the same map.
    static const QHash<QString, QString> codes = [] {
        QHash<QString, QString> map;
        for (const auto& entry : MorseTable::entries(MorseTable::Subset::LettersAndDigits))
            map.insert(entry.code, entry.character);
        return map;
    }();
    return codes;
}

// Looks the sequence up in MorseTable itself, not in table(), so both must name the same subset to
// agree.
QString decode(const QString& sequence)
{
    return MorseTable::character_for(sequence, MorseTable::Subset::LettersAndDigits)
        .value_or(UNKNOWN_MARKER);
}

} // namespace chat_morse
