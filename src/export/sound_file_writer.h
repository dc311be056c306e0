// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/sound_file_format.h"

#include <QString>

#include <cstdint>

// Where the export's audio goes, one mono file at a time, block by block as it
// is rendered, so no file is ever held whole in memory. The real one writes
// through libsndfile (SndfileWriter, in the I/O library).
class SoundFileWriter {
  public:
    virtual ~SoundFileWriter() = default;

    // Whether this build can write the format at this sample rate.
    virtual bool supports(SoundFileFormat format, int sample_rate) const = 0;
    // Starts a file at path (made, or emptied if it is there). False with the
    // reason in error() when it cannot.
    virtual bool open(const QString& path, SoundFileFormat format, int sample_rate) = 0;
    // Appends samples to the open file. False with the reason in error().
    virtual bool write(const std::int16_t* samples, int frames) = 0;
    // Completes and closes the file (the encoder's last frames, the header's
    // lengths). False with the reason in error(): the file is of no use then.
    virtual bool finish() = 0;
    // Closes the file without completing it, if one is open, and removes it.
    virtual void abort() = 0;
    // Why the last call failed.
    virtual QString error() const = 0;
};
