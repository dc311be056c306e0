// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/morse_text_reader.h"

#include "common/morse_table.h"

#include <QSet>
#include <QStringList>

#include <array>

namespace {

constexpr std::array<const char*, 4> PROSIGNS = {"AR", "SK", "BT", "KN"};

// The warning names this many skipped characters at most: a binary file
// given by mistake would otherwise fill the screen.
constexpr int MAX_NAMED = 40;

bool is_space(char32_t c)
{
    return QChar::isSpace(c);
}

// The prosign written at `at` ("<ar>" gives "AR"), or an empty string.
QString prosign_at(const std::u32string& text, std::size_t at)
{
    if (at + 3 >= text.size() || text[at] != U'<' || text[at + 3] != U'>')
        return QString();
    const char32_t first = text[at + 1];
    const char32_t second = text[at + 2];
    if (first >= 128 || second >= 128)
        return QString();
    const QString letters =
        QString(QChar(static_cast<char16_t>(first))) + QChar(static_cast<char16_t>(second));
    const QString upper = letters.toUpper();
    return MorseTextReader::is_prosign(upper) ? upper : QString();
}

// A character (code point) as the warning shows it: itself when it can be
// seen, its code point otherwise.
QString shown(char32_t c)
{
    if (QChar::isPrint(c) && !QChar::isSpace(c))
        return QString::fromUcs4(&c, 1);
    return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

class Reading {
  public:
    explicit Reading(const QString& chapter_separator) : separator(chapter_separator) {}

    // One word of the text as written (no white space in it).
    void take_word(const std::u32string& text, std::size_t begin, std::size_t end)
    {
        if (!separator.isEmpty() &&
            QString::fromUcs4(text.data() + begin, static_cast<qsizetype>(end - begin)) ==
                separator)
            end_chapter();
        QString word;
        for (std::size_t at = begin; at < end; ++at) {
            const QString prosign = prosign_at(text, at);
            if (!prosign.isEmpty() && at + 4 <= end) {
                word += QLatin1Char('<') + prosign + QLatin1Char('>');
                at += 3;
                continue;
            }
            const char32_t c = text[at];
            // The table is plain ASCII; upper-casing anything else could turn it
            // into a letter (the dotless i into I, the long s into S).
            if (c < 128) {
                const QString upper = QString(QChar(static_cast<char16_t>(c))).toUpper();
                if (MorseTable::code_for(upper, MorseTable::Subset::All)) {
                    word += upper;
                    continue;
                }
            }
            skip(c);
        }
        if (word.isEmpty())
            return;
        if (!chapter.isEmpty())
            chapter += QLatin1Char(' ');
        chapter += word;
    }

    // What was read, the chapter under way included.
    MorseTextReader::Result finish()
    {
        end_chapter();
        return std::move(result);
    }

  private:
    void end_chapter()
    {
        if (!chapter.isEmpty())
            result.chapters.push_back(chapter);
        chapter.clear();
    }

    void skip(char32_t c)
    {
        ++result.skipped;
        if (!seen.contains(c)) {
            seen.insert(c);
            result.skipped_characters += QString::fromUcs4(&c, 1);
        }
    }

    const QString separator;
    MorseTextReader::Result result;
    QString chapter;
    QSet<char32_t> seen;
};

} // namespace

bool MorseTextReader::is_prosign(const QString& letters)
{
    for (const char* prosign : PROSIGNS)
        if (letters == QLatin1String(prosign))
            return true;
    return false;
}

MorseTextReader::Result MorseTextReader::read(const QByteArray& utf8,
                                              const QString& chapter_separator)
{
    // Bytes that are not UTF-8 become U+FFFD and are counted as skipped.
    std::u32string text = QString::fromUtf8(utf8).toStdU32String();
    // A byte-order mark is how some editors start a UTF-8 file, not text.
    if (!text.empty() && text.front() == U'\uFEFF')
        text.erase(0, 1);

    Reading reading(chapter_separator);
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_space(text[at]))
            ++at;
        const std::size_t begin = at;
        while (at < text.size() && !is_space(text[at]))
            ++at;
        if (at > begin)
            reading.take_word(text, begin, at);
    }
    return reading.finish();
}

QString MorseTextReader::Result::warning() const
{
    if (skipped == 0)
        return QString();
    const std::u32string distinct = skipped_characters.toStdU32String();
    QStringList names;
    for (std::size_t i = 0; i < distinct.size() && i < MAX_NAMED; ++i)
        names << shown(distinct[i]);
    QString list = names.join(QLatin1Char(' '));
    if (distinct.size() > MAX_NAMED)
        list += QStringLiteral(" and %1 more").arg(distinct.size() - MAX_NAMED);
    return skipped == 1
               ? QStringLiteral("1 character without a Morse code was skipped: %1").arg(list)
               : QStringLiteral("%1 characters without a Morse code were skipped: %2")
                     .arg(QString::number(skipped), list);
}
