// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// How a decoded text differs from the text that was sent, character by
// character (blanks count too): the fewest insertions, deletions and
// substitutions that turn one into the other.
class TextComparison {
  public:
    TextComparison(const QString& sent, const QString& decoded);

    int errors() const { return distance; }
    double error_rate() const { return sent_length ? double(distance) / sent_length : 0.0; }

    // Position in the sent text of the last character that was not decoded
    // as sent (or next to which something extra was decoded); -1 if none.
    int last_wrong() const { return last_wrong_position; }

  private:
    int sent_length;
    int distance = 0;
    int last_wrong_position = -1;
};
