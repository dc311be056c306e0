// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

using Samples = std::vector<std::int16_t>;

class SampleStream;

// Where every sound of the program goes: tones on free sound channels, mixed
// with each other, and spoken clips on the one music channel. Implementations
// are safe to call from any thread.
class AudioOutput {
  public:
    static constexpr int SAMPLE_RATE = 44100;

    virtual ~AudioOutput() = default;

    // True when the device opened; when false every call below is a silent no-op.
    virtual bool is_open() const = 0;

    // Starts a 44,100 Hz mono signed 16-bit sound at once on a free channel and
    // returns without waiting. The output owns the samples from here on.
    virtual void play_tone(Samples samples) = 0;

    // False when a tone started now would find every channel busy and be
    // skipped. Whoever may be asked for many tones at once (a peer's symbols)
    // looks first, so as not to make samples only to drop them. An output
    // with no limit on its channels always says true.
    virtual bool tone_channel_free() const { return true; }

    // Loads the clip file on the music channel, which stops any clip still
    // playing there, and starts it once. Returns false with the reason in error
    // when it cannot be loaded or started. A closed output gives its reason
    // the first time only and an empty one after: every clip would otherwise
    // say the same thing again.
    virtual bool play_clip(const QString& path, QString& error) = 0;

    // True while a clip plays on the music channel.
    virtual bool clip_playing() const = 0;

    // Frames per block of the device's stream, or 0 when the output has no
    // device stream to offer (closed, or a stand-in): the keying engine then
    // clocks itself.
    virtual int stream_frames() const { return 0; }

    // Has the stream called for every block of the device from now on (null:
    // no longer). Once this returns, the previous stream is no longer called.
    virtual bool attach_stream(SampleStream* stream)
    {
        (void)stream;
        return false;
    }

    // Something was handed to the attached stream: a device that stopped
    // asking for blocks while the stream was at rest asks again. Any thread;
    // never blocks.
    virtual void wake_stream() {}

  protected:
    // What play_clip says on a closed output: the reason the first time, an
    // empty text after. Any thread.
    QString closed_reason()
    {
        return closed_told.exchange(true) ? QString() : QStringLiteral("Audio device not open");
    }

  private:
    std::atomic<bool> closed_told{false};
};
