// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/speed_schedule.h"

#include <QString>
#include <QStringList>

// Cuts a chapter into the pieces sent at one speed each: with a speed step,
// a piece ends at the last word that starts before the speed next rises;
// without one, the chapter is one piece. Each piece is planned when the one
// before it has been rendered, from the audio's real length so far, so the
// steps stay on the minute however the fist stretched the words.
class SegmentPlanner {
  public:
    struct Segment {
        QString text; // whole words, single spaces between them
        SpeedSchedule::Speeds speeds;
        bool last = false; // the chapter's last piece
    };

    // chapter: as MorseTextReader gives it (not empty).
    SegmentPlanner(const QString& chapter, const SpeedSchedule& speeds);

    bool finished() const;
    // The share of the chapter's text (0 to 1) in the pieces given so far.
    double planned_share() const;
    // The next piece, its audio starting elapsed_s seconds into the export.
    Segment next(double elapsed_s);

  private:
    QStringList words;
    qsizetype next_word = 0;
    qsizetype characters_planned = 0;
    qsizetype characters = 0; // the chapter's, with a space after each word
    SpeedSchedule schedule;
};
