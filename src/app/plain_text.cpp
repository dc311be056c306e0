#include "app/plain_text.h"

#include <QScrollBar>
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
