// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <vector>

// The kinds of audio file the export writes, told apart by the output's
// extension, each with the sample rate it is written at unless asked otherwise.
enum class SoundFileFormat { Wav, Flac, OggVorbis, Opus, Mp3 };

namespace sound_file_format {

// The format a file name's extension (any case) asks for: .wav, .flac, .ogg,
// .opus or .mp3; nothing for any other.
std::optional<SoundFileFormat> from_path(const QString& path);

// The extensions above, for messages: ".wav, .flac, .ogg, .opus or .mp3".
QString known_extensions();

// The sample rate a format is written at when no rate is asked for. The
// lossless formats keep the program's own 44,100 Hz, sample for sample what
// the sound card would play. The lossy ones are for listening on the go: all
// the sound of a receiver tuned to CW lies below 3 kHz (a 1,000 Hz tone,
// interference within 300 Hz of it, a 3,000 Hz filter at the widest), so
// 8,000 Hz (everything up to 4 kHz, the telephone's rate) loses nothing of
// it, while the encoder and the band's synthesis do a fifth of the work of
// 44,100 Hz: an hour of audio is encoded in seconds. Opus and MP3 take it.
int default_sample_rate(SoundFileFormat format);

// The only sample rates the format's encoder takes (Opus, MP3), or none for
// a format that takes any.
std::vector<int> codec_sample_rates(SoundFileFormat format);

} // namespace sound_file_format
