// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The training exercises' character set: 48 characters with their codes (26
// letters, 10 digits, 12 punctuation marks, in that order) and the 18 common
// operating groups: the exercises' subset of the one Morse table.
namespace training_morse {

// The 48 (character, code) pairs in table order; letters in upper case.
const std::vector<std::pair<QString, QString>>& table();

// "CQ", "DE", "K", ... "TNX", in order.
const QStringList& common_groups();

// The code of one character, looked up upper-cased; nothing when absent.
std::optional<QString> code_for(const QString& character);

// The inverse lookup: the character of a code; nothing when absent.
std::optional<QString> character_for(const QString& code);

} // namespace training_morse
