#pragma once

#include <QString>

// The chat's keyer: turns the paddle levels into timed symbols while the chat
// tab is current. It holds only its own timing and its iambic alternation;
// the chat tab reads the clock and the flags, and plays, shows and sends what
// a tick starts. Unlike the decoder's keyer it keeps no code sequence: the
// chat's decoders collect the symbols.
class ChatKeyer {
public:
    // One tick at time now (seconds) with the paddle levels, the iambic mode
    // and the timing unit (the length of a dot, seconds). Returns the symbol
    // that starts now, "." or "-", or an empty text when none does.
    QString tick(double now, bool dot, bool dash, bool iambic, double unit);

    // What the paddles give: a single paddle its own symbol; a squeeze a dot,
    // or in iambic mode the alternation's next symbol (which then turns).
    QString choose_symbol(bool dot, bool dash, bool iambic);

    // The earliest time at which the next symbol may start.
    double next_time = 0.0;
    // The symbol that the next squeeze gives in iambic mode.
    QString iambic_toggle = QStringLiteral(".");
};
