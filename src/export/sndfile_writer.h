// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/sound_file_writer.h"

#include <QString>

// libsndfile's opaque handle, from <sndfile.h>, kept out of the core's headers.
struct sf_private_tag;

// The export's files through libsndfile: WAV and FLAC (16-bit), Ogg Vorbis,
// Ogg Opus and MP3 (libsndfile 1.1 or later, built with LAME and mpg123),
// mono. The lossy encoders are set for Morse: a tone and some noise want far
// fewer bits than music, and fewer bits encode faster.
class SndfileWriter final : public SoundFileWriter {
  public:
    SndfileWriter() = default;
    ~SndfileWriter() override;
    SndfileWriter(const SndfileWriter&) = delete;
    SndfileWriter& operator=(const SndfileWriter&) = delete;

    bool supports(SoundFileFormat format, int sample_rate) const override;
    bool open(const QString& path, SoundFileFormat format, int sample_rate) override;
    bool write(const std::int16_t* samples, int frames) override;
    bool finish() override;
    void abort() override;
    QString error() const override;

  private:
    bool fail(const QString& why);

    sf_private_tag* file = nullptr;
    QString path;
    QString reason;
};
