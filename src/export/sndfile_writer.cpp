// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/sndfile_writer.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace {

int sndfile_format(SoundFileFormat format)
{
    switch (format) {
    case SoundFileFormat::Wav:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFileFormat::Flac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFileFormat::OggVorbis:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFileFormat::Opus:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case SoundFileFormat::Mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

SF_INFO file_info(SoundFileFormat format, int sample_rate)
{
    SF_INFO info = {};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = sndfile_format(format);
    return info;
}

// libsndfile's compression level runs from 0 (best sound, most bits) to 1
// (fewest bits). A keyed tone is one sine at a time with silence between:
// what sounds clean to a trained ear is kept at far fewer bits than music,
// and the cheaper settings encode several times faster (an hour of audio is
// a few seconds' work, not half a minute's).
//   FLAC: the level is the encoder's effort, not its loss; a low one is
//         faster for files only a little larger.
//   Vorbis: quality 0.4 of 1; its speed hardly depends on it.
//   Opus: some 20 kbit/s at 8 kHz, clean for a tone in noise. Far lower
//         rates switch the encoder to its speech mode, three times slower.
//   MP3: LAME's variable bit rate at its lightest quality, some 20 kbit/s at
//        8 kHz: its own quantisation loop is about twice as fast as the
//        constant-rate one libsndfile otherwise drives at LAME's default,
//        slow quality, which libsndfile gives no way to change.
struct EncoderSettings {
    double compression = 0;
    int bitrate_mode = -1; // SF_BITRATE_MODE_*, or -1 to leave the encoder's own
};

EncoderSettings encoder_settings(SoundFileFormat format)
{
    switch (format) {
    case SoundFileFormat::Wav:
        return {-1, -1};
    case SoundFileFormat::Flac:
        return {0.2, -1};
    case SoundFileFormat::OggVorbis:
        return {0.6, -1};
    case SoundFileFormat::Opus:
        return {0.95, SF_BITRATE_MODE_VARIABLE};
    case SoundFileFormat::Mp3:
        return {0.9, SF_BITRATE_MODE_VARIABLE};
    }
    return {-1, -1};
}

} // namespace

SndfileWriter::~SndfileWriter()
{
    abort();
}

bool SndfileWriter::supports(SoundFileFormat format, int sample_rate) const
{
    SF_INFO info = file_info(format, sample_rate);
    if (sf_format_check(&info) == 0)
        return false;
    // sf_format_check knows the containers' limits, not all of the codecs':
    // Opus and MP3 encode at a few rates only, which libsndfile would find
    // out on open, after the text was read.
    const std::vector<int> rates = sound_file_format::codec_sample_rates(format);
    return rates.empty() || std::find(rates.begin(), rates.end(), sample_rate) != rates.end();
}

bool SndfileWriter::open(const QString& file_path, SoundFileFormat format, int sample_rate)
{
    abort();
    reason.clear();
    SF_INFO info = file_info(format, sample_rate);
    file = sf_open(QFile::encodeName(file_path).constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return fail(QString::fromLocal8Bit(sf_strerror(nullptr)));
    path = file_path;
    const EncoderSettings settings = encoder_settings(format);
    // The bit rate mode goes first: libsndfile's MP3 encoder reads the
    // compression level into a bit rate for the mode set at that moment.
    if (settings.bitrate_mode >= 0) {
        int mode = settings.bitrate_mode;
        // This command says nothing in its result: its errors are in sf_error.
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
        if (sf_error(file) != SF_ERR_NO_ERROR) {
            const QString why = QString::fromLocal8Bit(sf_strerror(file));
            abort();
            return fail(QStringLiteral("cannot set the encoder's bit rate mode: %1").arg(why));
        }
    }
    if (settings.compression >= 0) {
        double level = settings.compression;
        if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level)) != SF_TRUE ||
            sf_error(file) != SF_ERR_NO_ERROR) {
            const QString why = QString::fromLocal8Bit(sf_strerror(file));
            abort();
            return fail(QStringLiteral("cannot set the encoder's compression: %1").arg(why));
        }
    }
    return true;
}

bool SndfileWriter::write(const std::int16_t* samples, int frames)
{
    if (file == nullptr)
        return fail(QStringLiteral("no file is open"));
    if (sf_write_short(file, samples, frames) != frames)
        return fail(QString::fromLocal8Bit(sf_strerror(file)));
    return true;
}

bool SndfileWriter::finish()
{
    if (file == nullptr)
        return fail(QStringLiteral("no file is open"));
    // Closing flushes the encoder and writes the header's lengths: a full
    // disk may show only here.
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0)
        return fail(QString::fromLocal8Bit(sf_error_number(closed)));
    path.clear();
    return true;
}

void SndfileWriter::abort()
{
    if (file != nullptr) {
        sf_close(file);
        file = nullptr;
    }
    if (!path.isEmpty()) {
        QFile::remove(path);
        path.clear();
    }
}

QString SndfileWriter::error() const
{
    return reason;
}

bool SndfileWriter::fail(const QString& why)
{
    reason = why;
    return false;
}
