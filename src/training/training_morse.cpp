// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/training_morse.h"

#include <QHash>

namespace training_morse {

namespace {

// Code -> character, built once from the table; the codes are all distinct.
const QHash<QString, QString>& codes_to_characters()
{
    static const QHash<QString, QString> inverse = [] {
        QHash<QString, QString> map;
        for (const auto& [character, code] : MORSE_TABLE())
            map.insert(code, character);
        return map;
    }();
    return inverse;
}

// Character -> code, for the lookups made at every played character.
const QHash<QString, QString>& characters_to_codes()
{
    static const QHash<QString, QString> forward = [] {
        QHash<QString, QString> map;
        for (const auto& [character, code] : MORSE_TABLE())
            map.insert(character, code);
        return map;
    }();
    return forward;
}

} // namespace

const std::vector<std::pair<QString, QString>>& MORSE_TABLE()
{
    // International Morse code (ITU-R M.1677-1) for letters and digits, then the
    // twelve punctuation marks the exercises offer.
    static const std::vector<std::pair<QString, QString>> table = {
        {"A", ".-"},     {"B", "-..."},   {"C", "-.-."},   {"D", "-.."},    {"E", "."},
        {"F", "..-."},   {"G", "--."},    {"H", "...."},   {"I", ".."},     {"J", ".---"},
        {"K", "-.-"},    {"L", ".-.."},   {"M", "--"},     {"N", "-."},     {"O", "---"},
        {"P", ".--."},   {"Q", "--.-"},   {"R", ".-."},    {"S", "..."},    {"T", "-"},
        {"U", "..-"},    {"V", "...-"},   {"W", ".--"},    {"X", "-..-"},   {"Y", "-.--"},
        {"Z", "--.."},   {"0", "-----"},  {"1", ".----"},  {"2", "..---"},  {"3", "...--"},
        {"4", "....-"},  {"5", "....."},  {"6", "-...."},  {"7", "--..."},  {"8", "---.."},
        {"9", "----."},  {".", ".-.-.-"}, {",", "--..--"}, {"?", "..--.."}, {"/", "-..-."},
        {"=", "-...-"},  {"+", ".-.-."},  {"@", ".--.-."}, {":", "---..."}, {";", "-.-.-."},
        {"-", "-....-"}, {"(", "-.--."},  {")", "-.--.-"},
    };
    return table;
}

const QStringList& COMMON_GROUPS()
{
    static const QStringList groups = {"CQ",  "DE",  "K",   "KN",  "AR",  "SK",
                                       "BT",  "QTH", "RST", "QRZ", "QSL", "QRP",
                                       "QRO", "QRN", "QRM", "HI",  "PSE", "TNX"};
    return groups;
}

std::optional<QString> code_for(const QString& character)
{
    const auto& table = characters_to_codes();
    const auto found = table.constFind(character.toUpper());
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> character_for(const QString& code)
{
    const auto& table = codes_to_characters();
    const auto found = table.constFind(code);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace training_morse
