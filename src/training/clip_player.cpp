// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/clip_player.h"

#include "audio/audio_output.h"

#include <QFileInfo>
#include <QHash>

#include <cstdio>

namespace {

// Punctuation cannot (or should not) be part of a file name, so those clips
// carry the mark's Portuguese name in both clip sets.
const QHash<QString, QString>& special_audio_names()
{
    static const QHash<QString, QString> names = {
        {".", "ponto"},
        {",", "virgula"},
        {"?", "interrogacao"},
        {"!", "exclamacao"},
        {"/", "barra"},
        {"(", "abre_parenteses"},
        {")", "fecha_parenteses"},
        {":", "dois_pontos"},
        {";", "ponto_e_virgula"},
        {"-", "hifen"},
        {"'", "apostrofo"},
        {"\"", "aspas"},
        {"=", "igual"},
        {"+", "mais"},
        {"@", "arroba"},
        {"&", "e_comercial"},
        {"$", "cifrao"},
    };
    return names;
}

// Standard output is the program's only diagnostic channel; one line per
// failure, flushed at once so it is not lost if the program is killed.
void print_clip_error(QString error)
{
    error.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::printf("%s\n", error.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

QString ClipPlayer::clip_folder(const QString& language)
{
    return language == QLatin1String("pt") ? QStringLiteral("audios_morse_pt")
                                           : QStringLiteral("audios_morse_en");
}

QString ClipPlayer::base_name(const QString& item)
{
    return special_audio_names().value(item, item);
}

void ClipPlayer::play_recorded_audio(AudioOutput& audio, const QString& folder, const QString& item)
{
    static const char* const EXTENSIONS[] = {".wav", ".mp3", ".ogg"};
    const QString base = base_name(item);
    for (const char* extension : EXTENSIONS) {
        // Relative on purpose: the clip sets are found from the working directory.
        const QString path = folder + QLatin1Char('/') + base + QLatin1String(extension);
        if (!QFileInfo::exists(path))
            continue;
        QString error;
        if (audio.play_clip(path, error))
            return;
        // A closed output says why once, not at every clip.
        if (!error.isEmpty())
            print_clip_error(error);
    }
}
