// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the export's text reader, on any bytes a file may hold.
// The input's first line is the chapter separator, the rest the text. Every
// character of the text is either sent or skipped and counted; what is sent
// is only the table's characters, the four prosigns and single spaces, reads
// back as itself, and the speed-step planner cuts it into its own words.
#include "common/morse_table.h"
#include "export/morse_text_reader.h"
#include "export/morse_timing.h"
#include "export/segment_planner.h"
#include "export/speed_schedule.h"
#include "fuzz_check.h"

#include <QSet>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Characters of a chapter as sent (prosigns one each); false on anything
// that should never be there.
bool well_formed(const QString& chapter)
{
    if (chapter.isEmpty() || chapter.startsWith(QLatin1Char(' ')) ||
        chapter.endsWith(QLatin1Char(' ')) || chapter.contains(QStringLiteral("  ")))
        return false;
    for (qsizetype at = 0; at < chapter.size(); ++at) {
        const QChar c = chapter[at];
        if (c == QLatin1Char(' '))
            continue;
        if (c == QLatin1Char('<')) {
            if (at + 3 >= chapter.size() || chapter[at + 3] != QLatin1Char('>') ||
                !MorseTextReader::is_prosign(chapter.mid(at + 1, 2)))
                return false;
            at += 3;
            continue;
        }
        if (c.unicode() >= 128 || c != c.toUpper() ||
            !MorseTable::code_for(QString(c), MorseTable::Subset::All))
            return false;
    }
    return true;
}

qsizetype non_space_code_points(const std::u32string& text)
{
    qsizetype count = 0;
    for (const char32_t c : text)
        count += QChar::isSpace(c) ? 0 : 1;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype line_end = input.indexOf('\n');
    const QString separator =
        line_end < 0 ? QString() : QString::fromUtf8(input.left(line_end)).trimmed();
    const QByteArray text = line_end < 0 ? input : input.mid(line_end + 1);

    const MorseTextReader::Result result = MorseTextReader::read(text, separator);

    // Every character is accounted for: sent or skipped.
    std::u32string decoded = QString::fromUtf8(text).toStdU32String();
    if (!decoded.empty() && decoded.front() == U'\uFEFF')
        decoded.erase(0, 1);
    qsizetype sent = 0;
    for (const QString& chapter : result.chapters) {
        FUZZ_CHECK(well_formed(chapter));
        sent += non_space_code_points(chapter.toStdU32String());
    }
    FUZZ_CHECK(sent + result.skipped == non_space_code_points(decoded));

    // The skipped characters are named once each, in one line.
    const std::u32string distinct = result.skipped_characters.toStdU32String();
    FUZZ_CHECK(QSet<char32_t>(distinct.begin(), distinct.end()).size() ==
               static_cast<qsizetype>(distinct.size()));
    FUZZ_CHECK(static_cast<qsizetype>(distinct.size()) <= result.skipped);
    FUZZ_CHECK(result.warning().isEmpty() == (result.skipped == 0));
    FUZZ_CHECK(!result.warning().contains(QLatin1Char('\n')));

    // What is sent reads back as itself, with nothing skipped.
    QStringList chapters(result.chapters.begin(), result.chapters.end());
    const QString joined = chapters.join(QLatin1Char(' '));
    const MorseTextReader::Result again = MorseTextReader::read(joined.toUtf8());
    FUZZ_CHECK(again.skipped == 0);
    FUZZ_CHECK(again.chapters.size() == (joined.isEmpty() ? 0U : 1U));
    FUZZ_CHECK(joined.isEmpty() || again.chapters.front() == joined);

    // The planner cuts each chapter into its own words, every one of a
    // length the timing can tell.
    const MorseTiming timing = MorseTiming::for_speeds(20, 10);
    for (const QString& chapter : result.chapters) {
        SegmentPlanner planner(chapter, SpeedSchedule(20, 10, 1));
        QStringList pieces;
        double elapsed_s = 0;
        while (!planner.finished()) {
            const SegmentPlanner::Segment piece = planner.next(elapsed_s);
            FUZZ_CHECK(!piece.text.isEmpty());
            for (const QString& word : piece.text.split(QLatin1Char(' '))) {
                const double seconds = timing.word_seconds(word);
                FUZZ_CHECK(std::isfinite(seconds) && seconds > 0);
                elapsed_s += seconds + timing.word_gap_s;
            }
            pieces << piece.text;
        }
        FUZZ_CHECK(pieces.join(QLatin1Char(' ')) == chapter);
    }
    return 0;
}
