#pragma once

class QString;
class QTextEdit;

// Adds text at the end of a text view as a new paragraph, always as plain text
// (QTextEdit::append would guess, and read "<b>" from a peer as markup), and
// scrolls to it.
void append_plain_paragraph(QTextEdit* view, const QString& text);
