// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/segment_planner.h"

#include "export/morse_timing.h"

// Hands out a chapter's words in pieces, each at the speeds the schedule gives for its start. The
// constructor counts the characters; next() moves next_word on and adds to characters_planned,
// which planned_share() divides by that count. Call next() until finished() is true.
SegmentPlanner::SegmentPlanner(const QString& chapter, const SpeedSchedule& speeds)
    : words(chapter.split(QLatin1Char(' '), Qt::SkipEmptyParts)), schedule(speeds)
{
    for (const QString& word : words)
        characters += word.size() + 1;
}

double SegmentPlanner::planned_share() const
{
    return characters > 0 ? static_cast<double>(characters_planned) / characters : 1.0;
}

bool SegmentPlanner::finished() const
{
    return next_word >= words.size();
}

SegmentPlanner::Segment SegmentPlanner::next(double elapsed_s)
{
    Segment segment;
    segment.speeds = schedule.at(elapsed_s);
    const double budget_s = schedule.until_next_step(elapsed_s);
    const MorseTiming timing =
        MorseTiming::for_speeds(segment.speeds.wpm, segment.speeds.effective_wpm);
    // When the next word would start, from the piece's start.
    double next_start_s = 0;
    const qsizetype first = next_word;
    // The first word is taken even on a budget of 0, so each call moves on; a negative budget
    // takes all the rest. With 10 s left and words starting at 0, 4, 8 and 12 s, three are taken.
    while (next_word < words.size() &&
           (next_word == first || budget_s < 0 || next_start_s < budget_s)) {
        next_start_s += timing.word_seconds(words[next_word]) + timing.word_gap_s;
        characters_planned += words[next_word].size() + 1;
        ++next_word;
    }
    segment.text = words.mid(first, next_word - first).join(QLatin1Char(' '));
    segment.last = finished();
    return segment;
}
