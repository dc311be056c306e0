// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/keyers/keyer_mode.h"
#include "keying/keyers/paddle_memory.h"

// Ultimatic keying: while both paddles are held, the one pressed last
// repeats (no alternation). The other paddle pressed while an element runs
// is remembered and sent next, as in the iambic modes.
class UltimaticKeyerMode final : public KeyerMode {
  public:
    void paddles_changed(std::int64_t at, bool dot, bool dash) override;
    std::optional<Element> next_element(std::int64_t at, const ElementTiming& timing) override;
    void reset() override { memory.clear(); }

  private:
    PaddleMemory memory;
};
