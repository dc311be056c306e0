// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

// A station's text as the characters it keys: each one's dots and dashes,
// and whether a word space comes before it. Codes are those of
// MorseTable::Subset::All; a prosign in angle brackets (<AR>, <SK>) is one
// character made of its letters' codes run together; characters without a
// code are skipped and leave no gap of their own, as the trainer does.
class SentText {
  public:
    struct Character {
        QString code; // '.' and '-'
        bool after_space = false;
    };

    static std::vector<Character> parse(const QString& text);
};
