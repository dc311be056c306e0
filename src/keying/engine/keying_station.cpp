// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/engine/keying_station.h"

#include "audio/audio_output.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/silent_stream.h"
#include "keying/paddle/paddle_reader.h"

KeyingStation::KeyingStation(PaddleDevice& paddle, AudioOutput& output, const Clock& steady,
                             bool threads)
    : audio(output), keying(std::make_unique<KeyingEngine>(steady))
{
    reader = std::make_unique<PaddleReader>(paddle, *keying);
    if (!threads)
        return;
    running = true;
    // The publisher first: the sound thread posts to it from its first block.
    keying->start_publisher();
    const int frames = audio.stream_frames();
    if (frames > 0) {
        keying->set_stream(frames, true);
        // A device that rests while the keying does is woken by what is
        // handed in.
        keying->set_waker([&device = audio] { device.wake_stream(); });
        device_clocked = audio.attach_stream(keying.get());
    }
    if (!device_clocked) {
        silent = std::make_unique<SilentStream>(*keying, steady);
        keying->set_stream(SilentStream::BLOCK_FRAMES, false);
        keying->set_waker([stream = silent.get()] { stream->wake(); });
        silent->start();
    }
    reader->start();
}

KeyingStation::~KeyingStation()
{
    reader->stop();
    if (device_clocked)
        audio.attach_stream(nullptr);
    if (silent)
        silent->stop();
    keying->stop_publisher();
    reader.reset();
}
