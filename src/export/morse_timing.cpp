// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/morse_timing.h"

#include "common/morse_speed.h"
#include "common/morse_table.h"

namespace {

// Units from the first element of a code to the end of its last.
int code_units(const QString& code)
{
    int units = 0;
    for (const QChar element : code)
        units += element == QLatin1Char('-') ? 3 : 1;
    return units + static_cast<int>(code.size()) - 1;
}

// The code of one character of a word, or of a prosign (its letters' codes
// run together), or an empty one for anything else.
QString code_of(const QString& character)
{
    if (character.size() > 2 && character.front() == QLatin1Char('<')) {
        QString code;
        for (qsizetype i = 1; i + 1 < character.size(); ++i)
            code += MorseTable::code_for(character.mid(i, 1), MorseTable::Subset::All)
                        .value_or(QString());
        return code;
    }
    return MorseTable::code_for(character, MorseTable::Subset::All).value_or(QString());
}

} // namespace

MorseTiming MorseTiming::for_speeds(double wpm, double effective_wpm)
{
    MorseTiming timing;
    timing.unit_s = morse_speed::unit_seconds(wpm);
    timing.character_gap_s = 3 * timing.unit_s;
    timing.word_gap_s = 7 * timing.unit_s;
    if (effective_wpm > 0 && effective_wpm < wpm) {
        const morse_speed::StretchedGaps gaps = morse_speed::farnsworth_gaps(wpm, effective_wpm);
        timing.character_gap_s = gaps.character_s;
        timing.word_gap_s = gaps.word_s;
    }
    return timing;
}

double MorseTiming::word_seconds(const QString& word) const
{
    double seconds = 0;
    int characters = 0;
    for (qsizetype at = 0; at < word.size(); ++at) {
        qsizetype length = 1;
        if (word[at] == QLatin1Char('<')) {
            const qsizetype close = word.indexOf(QLatin1Char('>'), at);
            if (close > at)
                length = close - at + 1;
        }
        const QString code = code_of(word.mid(at, length));
        at += length - 1;
        if (code.isEmpty())
            continue;
        seconds += code_units(code) * unit_s;
        ++characters;
    }
    if (characters > 1)
        seconds += (characters - 1) * character_gap_s;
    return seconds;
}
