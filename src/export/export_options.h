// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/fist.h"
#include "export/sound_file_format.h"

#include <QString>

#include <cstdint>
#include <optional>

// What `kestrun --export` was asked for, every value checked and within its
// range (ExportArguments makes it).
struct ExportOptions {
    QString text_path;   // "-" for standard input
    QString output_path; // its extension chose `format`
    SoundFileFormat format = SoundFileFormat::Wav;
    int sample_rate = 44100; // asked for, or the format's own
    double wpm = 20;
    double effective_wpm = 0; // 0: no Farnsworth spacing
    double tone_hz = 600;
    std::optional<double> snr_db; // noise only when given
    double qsb_bandwidth_hz = 0;  // 0: no fading
    double qrn_per_second = 0;
    int qrm_stations = 0;
    double bandwidth_hz = 0; // 0: no receiver filter
    Fist::Kind fist = Fist::Kind::Ideal;
    std::optional<std::uint64_t> seed; // a fresh one each run when not given
    int speed_step_minutes = 0;        // 0: one speed throughout
    QString chapter_separator;         // empty: one file
};
