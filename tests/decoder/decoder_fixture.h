// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A decoder tab on a keying engine driven by hand (see KeyingRig): a scripted
// paddle read once per block, a hand-advanced clock, and the sound stream made
// block by block into a recording. The tab is shown, as the first tab is.
#include "decoder/decoder_tab.h"
#include "keying/engine/keying_engine.h"
#include "keying/paddle/paddle_reader.h"
#include "support/decoder_controls.h"
#include "support/tab_rig.h"

#include <memory>

struct DecoderFixture : TabRig {
    // Which tab the main window would show: 0 decoder, 1 trainer, 2 game, 3 chat.
    enum Tab { Decoder = 0, Trainer = 1, Game = 2, Chat = 3 };

    KeyingRig& rig = keying;
    std::unique_ptr<DecoderTab> tab;

    explicit DecoderFixture(bool audio_open = true)
        : TabRig(options(audio_open)), tab(std::make_unique<DecoderTab>(context))
    {
        show(Decoder);
    }
    // The tab refers to the rig's store, catalogue and engine.
    ~DecoderFixture() { tab.reset(); }

    static TabRig::Options options(bool audio_open)
    {
        TabRig::Options options;
        options.audio_open = audio_open;
        return options;
    }

    // What the main window does when the given tab is shown.
    void show(Tab shown)
    {
        tab->set_shown(shown == Decoder);
        if (shown == Game)
            rig.engine.set_route(KeyingEngine::Route::Decoder);
        else if (shown == Trainer)
            rig.engine.set_route(KeyingEngine::Route::None);
        else if (shown == Chat)
            rig.engine.set_route(KeyingEngine::Route::Chat);
    }

    // The tab's controls, by their object names.
    DecoderControls ui() const { return DecoderControls(*tab); }

    void run(double seconds) { rig.run(seconds); }
    void key(bool dot, bool dash, double seconds) { rig.key(dot, dash, seconds); }

    // The sidetone of each element keyed: the stream from its start for the
    // length of its tone at the settings then (dot or dash).
    Samples tone_of(std::size_t element, std::size_t length) const
    {
        const auto from = static_cast<std::size_t>(rig.elements.at(element).position);
        return Samples(rig.stream.begin() + static_cast<std::ptrdiff_t>(from),
                       rig.stream.begin() + static_cast<std::ptrdiff_t>(from + length));
    }
};
