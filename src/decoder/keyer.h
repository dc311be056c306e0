#pragma once

#include <QString>

// The decoder's automatic keyer: times dots and dashes from the paddle levels
// and the timing unit, collects them into a code sequence, and says when the
// silence has completed a character or a word. It knows nothing of widgets,
// sound or devices: the decoder tab feeds it the time and the flags and acts
// on what each tick reports. No dot or dash memory: the paddles are looked at
// only when an element may start.
class Keyer {
public:
    struct Tick {
        QString started_symbol;   // "." or "-" when an element started, else empty
        bool letter_due = false;  // the silence reached 3 units: complete the character
        QString completed;        // the sequence completed by letter_due (may be empty)
        bool word_due = false;    // the silence reached 7 units: the word space
    };

    // One tick at time now (seconds) with the paddle levels, the timing unit
    // (the length of a dot, seconds) and the iambic mode.
    Tick process_keyer(double now, bool dot, bool dash, double unit, bool iambic);

    // What a squeeze or a single paddle gives now; turns the iambic toggle
    // when it supplies the symbol.
    QString choose_symbol_to_send(bool dot, bool dash, bool iambic);

    // Back to idle: no element, no gap, toggle at "."; the sequence is emptied.
    void reset_decoder_state();

    const QString& current_sequence() const { return sequence; }

    // Exposed for the displays and for tests.
    bool element_active = false;
    double element_end_time = 0.0;
    bool gap_active = false;
    double gap_start_time = 0.0;
    bool letter_committed = false;
    bool word_committed = false;
    double next_element_start_time = 0.0;
    QString iambic_toggle = QStringLiteral(".");

private:
    void append_symbol(const QString& symbol, double now, double unit);
    void start_gap(double now);
    void stop_gap();

    QString sequence;
};
