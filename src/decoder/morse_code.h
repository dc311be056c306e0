// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QMap>
#include <QString>

// The decoder tab's view of the Morse table: all of its 54 code sequences
// (letters, digits and 18 punctuation marks) and their inverse.
namespace decoder_morse {

// Stands in decoded text for a code sequence the table lacks.
inline const QString UNKNOWN_MARKER = QStringLiteral("\u25A1");

// Code sequence -> character.
const QHash<QString, QString>& table();
// Character -> code sequence, ordered by the character's code point.
const QMap<QString, QString>& reverse_table();

// The table's character for a sequence, or the unknown marker.
QString decode(const QString& sequence);

// One line per character in code-point order: "A = .-\n" ...
QString table_text();

} // namespace decoder_morse
