// SPDX-License-Identifier: GPL-3.0-or-later
#include "band/sent_text.h"

#include "common/morse_table.h"

namespace {

QString code_of(QChar character)
{
    return MorseTable::code_for(QString(character), MorseTable::Subset::All).value_or(QString());
}

} // namespace

std::vector<SentText::Character> SentText::parse(const QString& text)
{
    std::vector<Character> characters;
    bool space_before = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (character.isSpace()) {
            // A space only separates words: none is keyed before the first.
            space_before = !characters.empty();
            continue;
        }
        QString code;
        const int close =
            character == QLatin1Char('<') ? text.indexOf(QLatin1Char('>'), i + 1) : -1;
        if (close > i) {
            for (int j = i + 1; j < close; ++j)
                code += code_of(text.at(j));
            i = close;
        } else {
            // An unclosed '<' has no code of its own and is skipped.
            code = code_of(character);
        }
        if (code.isEmpty())
            continue;
        characters.push_back({code, space_before});
        space_before = false;
    }
    return characters;
}
