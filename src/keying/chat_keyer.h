// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/keyer_mode.h"

// The chat's keyer: a held paddle repeats its symbol, a squeeze gives dots or,
// in iambic mode, the alternation's next symbol; opening both paddles starts
// the alternation again from a dot. It keeps no code sequence (the chat's
// decoders collect the symbols) and no timing of its own: the keying engine
// asks it when a symbol may start, one unit after the last one ended.
class ChatKeyer final : public KeyerMode {
  public:
    explicit ChatKeyer(bool iambic_mode = false) : iambic(iambic_mode) {}

    void paddles_changed(std::int64_t at, bool dot, bool dash) override;
    std::optional<Element> next_element(std::int64_t at, const ElementTiming& timing) override;
    void reset() override;

    // What the paddles give: a single paddle its own symbol; a squeeze a dot,
    // or in iambic mode the alternation's next symbol (which then turns).
    char choose_symbol(bool dot, bool dash);

  private:
    bool iambic;
    bool dot_down = false;
    bool dash_down = false;
    // The symbol that the next squeeze gives in iambic mode.
    char toggle = '.';
};
