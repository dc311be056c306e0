// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/sound_file_format.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace {

// Picks a sound format from a file name and gives the sample rates that go with it. from_path()
// searches this table, while the rate functions switch on the format it returns.
constexpr std::array<std::pair<const char*, SoundFileFormat>, 5> EXTENSIONS = {{
    {"wav", SoundFileFormat::Wav},
    {"flac", SoundFileFormat::Flac},
    {"ogg", SoundFileFormat::OggVorbis},
    {"opus", SoundFileFormat::Opus},
    {"mp3", SoundFileFormat::Mp3},
}};

} // namespace

namespace sound_file_format {

std::optional<SoundFileFormat> from_path(const QString& path)
{
    // Only what follows the last dot counts: "a.b.OGG" gives "ogg", and a name without a dot
    // matches nothing.
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const auto& [extension, format] : EXTENSIONS)
        if (suffix == QLatin1String(extension))
            return format;
    return std::nullopt;
}

QString known_extensions()
{
    // Written out apart from the table, so a new extension has to be added in both.
    return QStringLiteral(".wav, .flac, .ogg, .opus or .mp3");
}

int default_sample_rate(SoundFileFormat format)
{
    switch (format) {
    case SoundFileFormat::Wav:
    case SoundFileFormat::Flac:
        return 44100;
    case SoundFileFormat::OggVorbis:
    case SoundFileFormat::Opus:
    case SoundFileFormat::Mp3:
        return 8000;
    }
    return 44100;
}

std::vector<int> codec_sample_rates(SoundFileFormat format)
{
    switch (format) {
    case SoundFileFormat::Opus:
        return {8000, 12000, 16000, 24000, 48000};
    case SoundFileFormat::Mp3:
        return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    case SoundFileFormat::Wav:
    case SoundFileFormat::Flac:
    case SoundFileFormat::OggVorbis:
        break;
    }
    // Empty means no list to check against: SndfileWriter::supports() then relies on libsndfile's
    // own format check alone.
    return {};
}

} // namespace sound_file_format
