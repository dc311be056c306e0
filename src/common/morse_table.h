// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <vector>

// International Morse code: 26 letters, 10 digits and 18 punctuation marks,
// the one table every part of the program reads. Each part keys and decodes
// its own subset of it, on purpose: the decoder knows all of it, the chat
// only letters and digits (what a peer keys decodes the same everywhere), the
// training exercises 48 characters in their teaching order.
class MorseTable {
  public:
    struct Entry {
        QString character; // upper case
        QString code;      // dots and dashes
    };

    enum class Subset {
        All,              // letters, digits, then the 18 marks
        LettersAndDigits, // the first 36
        Training,         // letters, digits, then 12 marks in teaching order
    };

    // The subset's characters with their codes, in its order.
    static const std::vector<Entry>& entries(Subset subset);
    // The code of a character (looked up upper-cased), if the subset has it.
    static std::optional<QString> code_for(const QString& character, Subset subset);
    // The character of a code, if the subset has it.
    static std::optional<QString> character_for(const QString& code, Subset subset);
};
