// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/keyers/keyer_mode.h"
#include "keying/keyers/paddle_memory.h"

// A semi-automatic key ("bug"): the dot paddle makes clocked dots for as long
// as it is held; the dash paddle is a plain contact whose tone lasts exactly
// as long as it is held. No memory: like the lever of a real bug, a paddle
// counts only while it is down. With both down, the one pressed last wins.
class BugKeyerMode final : public KeyerMode {
  public:
    void paddles_changed(std::int64_t at, bool dot, bool dash) override;
    std::optional<Element> next_element(std::int64_t at, const ElementTiming& timing) override;
    void reset() override {}

  private:
    PaddleMemory paddles;
};
