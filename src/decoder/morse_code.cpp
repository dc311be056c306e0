// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/morse_code.h"

#include "common/morse_table.h"

namespace decoder_morse {

const QHash<QString, QString>& table()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QHash<QString, QString> codes = [] {
        QHash<QString, QString> map;
        for (const auto& entry : MorseTable::entries(MorseTable::Subset::All))
            map.insert(entry.code, entry.character);
        return map;
    }();
    return codes;
}

// A QMap is sorted by key, so table_text lists the characters in code point order, digits before
// letters, and not in the order of the shared table.
const QMap<QString, QString>& reverse_table()
{
    static const QMap<QString, QString> reverse = [] {
        QMap<QString, QString> map;
        for (const auto& entry : MorseTable::entries(MorseTable::Subset::All))
            map.insert(entry.character, entry.code);
        return map;
    }();
    return reverse;
}

QString decode(const QString& sequence)
{
    // A sequence the table lacks gives UNKNOWN_MARKER, so a wrongly keyed character does not raise
    // an error.
    return MorseTable::character_for(sequence, MorseTable::Subset::All).value_or(UNKNOWN_MARKER);
}

QString table_text()
{
    QString text;
    const auto& reverse = reverse_table();
    for (auto it = reverse.begin(); it != reverse.end(); ++it)
        text += it.key() + QStringLiteral(" = ") + it.value() + QLatin1Char('\n');
    return text;
}

} // namespace decoder_morse
