// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/keyers/keyer_mode.h"
#include "keying/keyers/paddle_memory.h"

// Curtis-type iambic keying with dot and dash memory. While both paddles are
// held the elements alternate; the other paddle pressed while an element runs
// (or in its gap) is remembered and sent next. Releasing both ends the
// keying after the running element in mode A; mode B sends one more,
// opposite element when both paddles were held at any moment of it.
class IambicKeyerMode final : public KeyerMode {
  public:
    enum class Variant { a, b };

    explicit IambicKeyerMode(Variant variant) : mode_b(variant == Variant::b) {}

    void paddles_changed(std::int64_t at, bool dot, bool dash) override;
    std::optional<Element> next_element(std::int64_t at, const ElementTiming& timing) override;
    void reset() override { memory.clear(); }

  private:
    // The symbol to send now, or PaddleMemory::NONE.
    char choose() const;

    bool mode_b;
    PaddleMemory memory;
};
