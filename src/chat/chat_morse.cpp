// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_morse.h"

namespace chat_morse {

const QHash<QString, QString>& MORSE_TABLE()
{
    static const QHash<QString, QString> table = {
        {".-", "A"},    {"-...", "B"},  {"-.-.", "C"},  {"-..", "D"},   {".", "E"},
        {"..-.", "F"},  {"--.", "G"},   {"....", "H"},  {"..", "I"},    {".---", "J"},
        {"-.-", "K"},   {".-..", "L"},  {"--", "M"},    {"-.", "N"},    {"---", "O"},
        {".--.", "P"},  {"--.-", "Q"},  {".-.", "R"},   {"...", "S"},   {"-", "T"},
        {"..-", "U"},   {"...-", "V"},  {".--", "W"},   {"-..-", "X"},  {"-.--", "Y"},
        {"--..", "Z"},  {"-----", "0"}, {".----", "1"}, {"..---", "2"}, {"...--", "3"},
        {"....-", "4"}, {".....", "5"}, {"-....", "6"}, {"--...", "7"}, {"---..", "8"},
        {"----.", "9"},
    };
    return table;
}

QString decode(const QString& sequence)
{
    return MORSE_TABLE().value(sequence, UNKNOWN_MARKER);
}

} // namespace chat_morse
