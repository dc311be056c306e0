// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/morse_code.h"

namespace decoder_morse {

const QHash<QString, QString>& MORSE_TABLE()
{
    static const QHash<QString, QString> table = {
        {".-", "A"},      {"-...", "B"},    {"-.-.", "C"},    {"-..", "D"},     {".", "E"},
        {"..-.", "F"},    {"--.", "G"},     {"....", "H"},    {"..", "I"},      {".---", "J"},
        {"-.-", "K"},     {".-..", "L"},    {"--", "M"},      {"-.", "N"},      {"---", "O"},
        {".--.", "P"},    {"--.-", "Q"},    {".-.", "R"},     {"...", "S"},     {"-", "T"},
        {"..-", "U"},     {"...-", "V"},    {".--", "W"},     {"-..-", "X"},    {"-.--", "Y"},
        {"--..", "Z"},    {"-----", "0"},   {".----", "1"},   {"..---", "2"},   {"...--", "3"},
        {"....-", "4"},   {".....", "5"},   {"-....", "6"},   {"--...", "7"},   {"---..", "8"},
        {"----.", "9"},   {".-.-.-", "."},  {"--..--", ","},  {"..--..", "?"},  {"-.-.--", "!"},
        {"-..-.", "/"},   {"-.--.", "("},   {"-.--.-", ")"},  {".----.", "'"},  {"-....-", "-"},
        {"-...-", "="},   {".-.-.", "+"},   {"---...", ":"},  {"-.-.-.", ";"},  {"..--.-", "_"},
        {".-..-.", "\""}, {".--.-.", "@"},  {".-...", "&"},   {"...-..-", "$"},
    };
    return table;
}

const QMap<QString, QString>& REVERSE_MORSE_TABLE()
{
    static const QMap<QString, QString> reverse = [] {
        QMap<QString, QString> map;
        const auto& table = MORSE_TABLE();
        for (auto it = table.begin(); it != table.end(); ++it)
            map.insert(it.value(), it.key());
        return map;
    }();
    return reverse;
}

QString decode(const QString& sequence)
{
    return MORSE_TABLE().value(sequence, UNKNOWN_MARKER);
}

QString table_text()
{
    QString text;
    const auto& reverse = REVERSE_MORSE_TABLE();
    for (auto it = reverse.begin(); it != reverse.end(); ++it)
        text += it.key() + QStringLiteral(" = ") + it.value() + QLatin1Char('\n');
    return text;
}

} // namespace decoder_morse
