// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

// The chat's view of the Morse table: the 26 letters and 10 digits only. It
// is smaller than the decoder tab's on purpose: what a peer keys in
// the chat decodes the same way for everyone, punctuation included as unknown.
namespace chat_morse {

// Stands in decoded text for a code sequence the table lacks.
inline const QString UNKNOWN_MARKER = QStringLiteral("\u25A1");

// Code sequence -> character (36 rows, letters in upper case).
const QHash<QString, QString>& table();

// The table's character for a sequence, or the unknown marker.
QString decode(const QString& sequence);

} // namespace chat_morse
