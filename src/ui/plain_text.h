// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QTextEdit;

// Adds text at the end of a text view as a new paragraph, always as plain text
// (QTextEdit::append would guess, and read "<b>" from a peer as markup), and
// scrolls to it.
void append_plain_paragraph(QTextEdit* view, const QString& text);

// Puts text in place of the last paragraph of a text view, as plain text,
// and scrolls to it (an empty view just gets the paragraph).
void replace_last_paragraph(QTextEdit* view, const QString& text);

// Keeps a text view to about its latest max_lines paragraphs and
// max_characters characters: once it holds half as much again as either
// bound, the oldest paragraphs are removed in one edit until both hold. A
// QTextEdit lays its whole document out again after text is removed from the
// start, so trimming one paragraph per addition (as a maximum block count
// does) would cost a full layout each time; in batches it costs one per many.
void trim_oldest_paragraphs(QTextEdit* view, int max_lines, int max_characters);

// A read-only view still records every change on its document's undo stack
// (a copy of each line added, and of each line trimmed away), which nobody
// can ever undo: that history would only grow. This switches it off.
void keep_no_undo_history(QTextEdit* view);
