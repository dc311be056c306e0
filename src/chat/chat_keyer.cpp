#include "chat/chat_keyer.h"

namespace {
const QString DOT = QStringLiteral(".");
const QString DASH = QStringLiteral("-");
// A symbol and the one unit of silence that follows it.
constexpr double DOT_SPAN_UNITS = 2.0;
constexpr double DASH_SPAN_UNITS = 4.0;
} // namespace

QString ChatKeyer::tick(double now, bool dot, bool dash, bool iambic, double unit)
{
    if (!dot && !dash) {
        // Both paddles open: the next squeeze starts with a dot again.
        iambic_toggle = DOT;
        return {};
    }
    // Releasing the paddles never shortens the silence after a symbol.
    if (now < next_time)
        return {};
    const QString symbol = choose_symbol(dot, dash, iambic);
    next_time = now + (symbol == DOT ? DOT_SPAN_UNITS : DASH_SPAN_UNITS) * unit;
    return symbol;
}

QString ChatKeyer::choose_symbol(bool dot, bool dash, bool iambic)
{
    if (dot && !dash)
        return DOT;
    if (dash && !dot)
        return DASH;
    if (!iambic)
        return DOT;
    const QString symbol = iambic_toggle;
    iambic_toggle = symbol == DOT ? DASH : DOT;
    return symbol;
}
