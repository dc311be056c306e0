// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/morse_table.h"

#include <QHash>

#include <array>

namespace {

using Entry = MorseTable::Entry;
using Subset = MorseTable::Subset;

// Answers Morse lookups in both directions, each within a chosen subset. This table is the single
// source: the letters and digits are cut from its front, and the training list adds chosen marks
// to them. The lists and the hashes made from them are function-local statics, built on first use
// and only read afterwards, so the references handed out stay valid until the program exits.
const std::vector<Entry>& all_entries()
{
    static const std::vector<Entry> table = {
        {"A", ".-"},      {"B", "-..."},   {"C", "-.-."},   {"D", "-.."},     {"E", "."},
        {"F", "..-."},    {"G", "--."},    {"H", "...."},   {"I", ".."},      {"J", ".---"},
        {"K", "-.-"},     {"L", ".-.."},   {"M", "--"},     {"N", "-."},      {"O", "---"},
        {"P", ".--."},    {"Q", "--.-"},   {"R", ".-."},    {"S", "..."},     {"T", "-"},
        {"U", "..-"},     {"V", "...-"},   {"W", ".--"},    {"X", "-..-"},    {"Y", "-.--"},
        {"Z", "--.."},    {"0", "-----"},  {"1", ".----"},  {"2", "..---"},   {"3", "...--"},
        {"4", "....-"},   {"5", "....."},  {"6", "-...."},  {"7", "--..."},   {"8", "---.."},
        {"9", "----."},   {".", ".-.-.-"}, {",", "--..--"}, {"?", "..--.."},  {"!", "-.-.--"},
        {"/", "-..-."},   {"(", "-.--."},  {")", "-.--.-"}, {"'", ".----."},  {"-", "-....-"},
        {"=", "-...-"},   {"+", ".-.-."},  {":", "---..."}, {";", "-.-.-."},  {"_", "..--.-"},
        {"\"", ".-..-."}, {"@", ".--.-."}, {"&", ".-..."},  {"$", "...-..-"},
    };
    return table;
}

const std::vector<Entry>& letters_and_digits()
{
    // Cut by position: the 26 letters and 10 digits must stay the first 36 rows above, or marks
    // would slip into this subset.
    static const std::vector<Entry> table(all_entries().begin(), all_entries().begin() + 36);
    return table;
}

// Letters and digits, then the twelve marks the exercises offer, in the
// order they are taught.
const std::vector<Entry>& training_entries()
{
    static const std::vector<Entry> table = [] {
        std::vector<Entry> entries = letters_and_digits();
        // The order here sets the order of the result. Codes come from the full table, and a mark
        // with no row there would be left out silently.
        for (const char* mark : {".", ",", "?", "/", "=", "+", "@", ":", ";", "-", "(", ")"}) {
            const QString character = QString::fromLatin1(mark);
            for (const Entry& entry : all_entries())
                if (entry.character == character)
                    entries.push_back(entry);
        }
        return entries;
    }();
    return table;
}

struct Lookups {
    QHash<QString, QString> codes;      // character -> code
    QHash<QString, QString> characters; // code -> character
};

Lookups make_lookups(const std::vector<Entry>& entries)
{
    Lookups lookups;
    for (const Entry& entry : entries) {
        lookups.codes.insert(entry.character, entry.code);
        // insert replaces an existing key, so if two characters shared a code, only the later one
        // would be found by it.
        lookups.characters.insert(entry.code, entry.character);
    }
    return lookups;
}

const Lookups& lookups(Subset subset)
{
    // The order must match the numeric values of Subset, which index this array below; otherwise
    // lookups would silently use another subset.
    static const std::array<Lookups, 3> all = {make_lookups(all_entries()),
                                               make_lookups(letters_and_digits()),
                                               make_lookups(training_entries())};
    return all[static_cast<std::size_t>(subset)];
}

std::optional<QString> find(const QHash<QString, QString>& map, const QString& key)
{
    const auto found = map.constFind(key);
    if (found == map.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace

const std::vector<Entry>& MorseTable::entries(Subset subset)
{
    switch (subset) {
    case Subset::LettersAndDigits:
        return letters_and_digits();
    case Subset::Training:
        return training_entries();
    case Subset::All:
        // Leaves the switch for the full table returned below.
        break;
    }
    return all_entries();
}

std::optional<QString> MorseTable::code_for(const QString& character, Subset subset)
{
    // Letters are stored as capitals, so "a" finds ".-" just as "A" does.
    return find(lookups(subset).codes, character.toUpper());
}

std::optional<QString> MorseTable::character_for(const QString& code, Subset subset)
{
    // The code must match exactly and lie within the subset: "--..--" gives "," for Training but
    // nothing for LettersAndDigits.
    return find(lookups(subset).characters, code);
}
