// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/training_morse.h"

#include "common/morse_table.h"

namespace training_morse {

const std::vector<std::pair<QString, QString>>& table()
{
    // The lambda runs once, on the first call, and C++ guards that initialisation across threads.
    // Later calls return the same list, so references to it stay valid.
    static const std::vector<std::pair<QString, QString>> pairs = [] {
        std::vector<std::pair<QString, QString>> list;
        for (const auto& entry : MorseTable::entries(MorseTable::Subset::Training))
            list.emplace_back(entry.character, entry.code);
        return list;
    }();
    return pairs;
}

const QStringList& common_groups()
{
    static const QStringList groups = {"CQ",  "DE",  "K",   "KN",  "AR",  "SK",
                                       "BT",  "QTH", "RST", "QRZ", "QSL", "QRP",
                                       "QRO", "QRN", "QRM", "HI",  "PSE", "TNX"};
    return groups;
}

std::optional<QString> code_for(const QString& character)
{
    // Uses the same subset that table() is built from, so the lookup and the list cover the same
    // characters.
    return MorseTable::code_for(character, MorseTable::Subset::Training);
}

std::optional<QString> character_for(const QString& code)
{
    return MorseTable::character_for(code, MorseTable::Subset::Training);
}

} // namespace training_morse
