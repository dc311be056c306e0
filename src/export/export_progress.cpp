// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_progress.h"

#include <algorithm>
#include <cmath>

namespace {
// Draws a progress bar over itself on one terminal line. update() prints what line() builds,
// unless the percent and name are those last drawn. clear() blanks the drawn width and resets that
// state; the destructor calls it, so the stream must still be open then.
constexpr int BAR_WIDTH = 30;
// Long names are cut from the front: the end tells the chapters apart.
constexpr int NAME_WIDTH = 36;
} // namespace

ExportProgress::ExportProgress(std::FILE* output, bool draw) : stream(output), shown(draw) {}

ExportProgress::~ExportProgress()
{
    clear();
}

QString ExportProgress::line(double fraction, const QString& name)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    const int filled = static_cast<int>(std::floor(clamped * BAR_WIDTH));
    // Rounded down like the bar: 0.999 gives 99% and 29 of 30 marks.
    const int whole_percent = static_cast<int>(std::floor(clamped * 100));
    QString shown_name = name;
    // A 40-character name becomes the dots and its last 33 characters, 36 in all.
    if (shown_name.size() > NAME_WIDTH)
        shown_name = QStringLiteral("...") + shown_name.right(NAME_WIDTH - 3);
    // The name goes in last, so a "%1" within it is not taken for a placeholder.
    return QStringLiteral("[%1%2] %3% %4")
        .arg(QString(filled, QLatin1Char('#')), QString(BAR_WIDTH - filled, QLatin1Char('.')))
        .arg(whole_percent, 3)
        .arg(shown_name);
}

void ExportProgress::update(double fraction, const QString& name)
{
    if (!shown)
        return;
    const int now = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
    if (now == percent && name == current_name)
        return;
    percent = now;
    current_name = name;
    const QByteArray text = line(fraction, name).toLocal8Bit();
    // A shorter line than the last leaves none of it behind.
    const int pad = std::max(0, drawn_width - static_cast<int>(text.size()));
    std::fprintf(stream, "\r%s%*s", text.constData(), pad, "");
    std::fflush(stream);
    drawn_width = static_cast<int>(text.size());
}

void ExportProgress::clear()
{
    if (!shown || drawn_width == 0)
        return;
    std::fprintf(stream, "\r%*s\r", drawn_width, "");
    std::fflush(stream);
    drawn_width = 0;
    // No real percent is -1, so the next update() draws even at 0%.
    percent = -1;
    current_name.clear();
}
