// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/keyers/keyer_mode.h"

// A straight key on the dot paddle: the tone sounds exactly as long as the
// paddle is held. The dash paddle does nothing. What was meant (dot or dash)
// is left to a decoder that reads the operator's own timing.
class StraightKeyerMode final : public KeyerMode {
  public:
    void paddles_changed(std::int64_t at, bool dot, bool dash) override;
    std::optional<Element> next_element(std::int64_t at, const ElementTiming& timing) override;
    void reset() override {}

  private:
    bool key_down = false;
};
