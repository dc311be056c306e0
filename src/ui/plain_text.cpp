// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/plain_text.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

void append_plain_paragraph(QTextEdit* view, const QString& text)
{
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    if (!view->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The view may lay the new text out only later, growing the range after
    // this: follow it once more when the event loop comes round.
    QTimer::singleShot(0, bar, [bar] { bar->setValue(bar->maximum()); });
}

void replace_last_paragraph(QTextEdit* view, const QString& text)
{
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void trim_oldest_paragraphs(QTextEdit* view, int max_lines, int max_characters)
{
    QTextDocument* document = view->document();
    int lines = document->blockCount();
    int characters = document->characterCount();
    if (lines <= max_lines + max_lines / 2 && characters <= max_characters + max_characters / 2)
        return;
    // The newest paragraph always stays, however long it is.
    QTextBlock first_kept = document->firstBlock();
    while (first_kept != document->lastBlock() &&
           (lines > max_lines || characters > max_characters)) {
        characters -= first_kept.length();
        --lines;
        first_kept = first_kept.next();
    }
    QTextCursor cursor(document);
    cursor.setPosition(first_kept.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void keep_no_undo_history(QTextEdit* view)
{
    view->document()->setUndoRedoEnabled(false);
}
