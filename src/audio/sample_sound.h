// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"
#include "audio/sound_source.h"

// A sound whose samples were all made in advance (a tone, a whole item):
// played from the first to the last.
class SampleSound final : public SoundSource {
  public:
    explicit SampleSound(Samples samples);

    void render(std::int16_t* mix, int frames) override;
    bool finished() const override { return played >= samples.size(); }

  private:
    Samples samples;
    std::size_t played = 0;
};
