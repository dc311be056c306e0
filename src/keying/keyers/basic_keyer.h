// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/keyers/keyer_mode.h"

// The keyer the program always had: a held paddle repeats its element; a
// squeeze gives dots, or with the iambic option dots and dashes in turn. No
// memory: the paddles are looked at only when an element may start, so a
// paddle touched and released while an element sounds is not remembered.
// The decoder's keyer keeps the alternation across a release of both
// paddles; the chat's has always started it again from a dot.
class BasicKeyer final : public KeyerMode {
  public:
    enum class Release { KeepsAlternation, RestartsAlternation };

    explicit BasicKeyer(bool iambic_mode, Release on_release = Release::KeepsAlternation)
        : iambic(iambic_mode), release(on_release)
    {
    }

    void paddles_changed(std::int64_t at, bool dot, bool dash) override;
    std::optional<Element> next_element(std::int64_t at, const ElementTiming& timing) override;
    void reset() override;

  private:
    char choose_symbol();

    bool iambic;
    Release release;
    bool dot_down = false;
    bool dash_down = false;
    char toggle = '.'; // what the next squeeze gives in iambic mode
};
