// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Reads a UTF-8 text for the export into what can be sent: the characters of
// the Morse table (upper-cased), the prosigns <AR>, <SK>, <BT> and <KN> (any
// case) as one character each, and single spaces between words, where the
// text had any run of white space, line breaks included. Everything else is
// skipped and counted, so the operator hears of it once, at the end.
class MorseTextReader {
  public:
    struct Result {
        // One text per chapter, in order; none is empty. Without a separator
        // there is at most one.
        std::vector<QString> chapters;
        // How many characters of the text had no Morse code, and which ones
        // (each once, in the order they first came).
        int skipped = 0;
        QString skipped_characters;

        // The warning line about the skipped characters (empty when none was).
        QString warning() const;
    };

    // chapter_separator: when not empty, a word of the text equal to it
    // starts a new chapter (and is sent as that chapter's first word). Text
    // before the first one, if any has a code, is a chapter of its own.
    static Result read(const QByteArray& utf8, const QString& chapter_separator = QString());

    // True for the letters of the four prosigns, upper case ("AR" for <AR>).
    static bool is_prosign(const QString& letters);
};
