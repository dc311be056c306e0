// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_command.h"

#include "band/scene.h"
#include "band/scene_renderer.h"
#include "export/block_queue.h"
#include "export/export_arguments.h"
#include "export/export_progress.h"
#include "export/morse_text_reader.h"
#include "export/morse_timing.h"
#include "export/output_files.h"
#include "export/segment_planner.h"
#include "export/sound_file_writer.h"
#include "export/speed_schedule.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The wanted station's peak on a clean band: -6 dBFS, as the sidetone plays.
constexpr double CLEAN_AMPLITUDE = 0.5;

// Each piece of the export is a scene of its own, drawn from its own seed:
// splitmix64 spreads the run's seed and the piece's number over all the bits.
std::uint64_t piece_seed(std::uint64_t seed, std::uint64_t piece)
{
    std::uint64_t z = seed + (piece + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The wanted station's level, leaving room for the interfering stations, each
// at most as loud as the wanted one, to add up without clipping. The band
// scales a noisy sound as a whole by itself.
double amplitude(const ExportOptions& options)
{
    return CLEAN_AMPLITUDE / std::sqrt(1.0 + options.qrm_stations);
}

bool read_text(const QString& path, QByteArray& text, QString& error)
{
    QFile file;
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the text from standard input: %1")
                        .arg(file.errorString());
            return false;
        }
    } else {
        const QFileInfo info(path);
        if (!info.exists()) {
            error = QStringLiteral("cannot read the text '%1': there is no such file").arg(path);
            return false;
        }
        if (info.isDir()) {
            error = QStringLiteral("cannot read the text '%1': it is a folder").arg(path);
            return false;
        }
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the text '%1': %2").arg(path, file.errorString());
            return false;
        }
    }
    text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read the text '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString unsupported(const ExportOptions& options)
{
    QString message =
        QStringLiteral("cannot write .%1 files at %2 Hz: this libsndfile does not support it")
            .arg(QFileInfo(options.output_path).suffix().toLower(),
                 QString::number(options.sample_rate));
    const std::vector<int> rates = sound_file_format::codec_sample_rates(options.format);
    if (!rates.empty()) {
        QStringList names;
        for (const int rate : rates)
            names << QString::number(rate);
        const QString last = names.takeLast();
        message += QStringLiteral(" (%1 takes %2 or %3 Hz)")
                       .arg(options.format == SoundFileFormat::Opus ? QStringLiteral("Opus")
                                                                    : QStringLiteral("MP3"),
                            names.join(QStringLiteral(", ")), last);
    }
    return message;
}

} // namespace

struct ExportCommand::Rendering {
    SpeedSchedule schedule;
    std::uint64_t seed = 0;
    std::uint64_t pieces = 0;
    qsizetype characters = 0; // of every chapter, for the progress
    qsizetype characters_done = 0;
};

ExportCommand::ExportCommand(SoundFileWriter& file_writer, std::FILE* message_stream,
                             bool draw_progress, std::function<bool()> interrupt_check)
    : writer(file_writer), messages(message_stream), progress_bar(draw_progress),
      interrupted(std::move(interrupt_check))
{
}

QString ExportCommand::chapter_path(const QString& output_path, int number)
{
    const QFileInfo output(output_path);
    // One arg() call: a % in the file's name is no place holder.
    const QString name =
        QStringLiteral("%1-%2.%3")
            .arg(output.completeBaseName(),
                 QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')), output.suffix());
    // The folder as given, so messages name the files as the operator would.
    const qsizetype slash = output_path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : output_path.left(slash + 1) + name;
}

int ExportCommand::fail(const QString& message)
{
    std::fprintf(messages, "kestrun: %s\n", message.toLocal8Bit().constData());
    return FAILURE;
}

int ExportCommand::run(const QStringList& arguments)
{
    const ExportArguments::Result parsed = ExportArguments::parse(arguments);
    if (!parsed.options)
        return fail(parsed.error);
    options = *parsed.options;
    if (!writer.supports(options.format, options.sample_rate))
        return fail(unsupported(options));

    QByteArray bytes;
    QString error;
    if (!read_text(options.text_path, bytes, error))
        return fail(error);
    const MorseTextReader::Result text = MorseTextReader::read(bytes, options.chapter_separator);
    if (text.chapters.empty()) {
        const QString source = options.text_path == QLatin1String("-")
                                   ? QStringLiteral("standard input")
                                   : QStringLiteral("'%1'").arg(options.text_path);
        QString message = QStringLiteral("nothing in %1 can be sent in Morse").arg(source);
        if (text.skipped > 0)
            message += QStringLiteral(": ") + text.warning();
        return fail(message);
    }

    // Every file is made before the long rendering starts, so an output that
    // cannot be written is said at once.
    OutputFiles outputs;
    std::vector<QString> finals;
    std::vector<QString> temporaries;
    for (std::size_t i = 0; i < text.chapters.size(); ++i) {
        finals.push_back(options.chapter_separator.isEmpty()
                             ? options.output_path
                             : chapter_path(options.output_path, static_cast<int>(i) + 1));
        const std::optional<QString> temporary = outputs.reserve(finals.back(), error);
        if (!temporary)
            return fail(error);
        temporaries.push_back(*temporary);
    }

    Rendering rendering{
        SpeedSchedule(options.wpm, options.effective_wpm, options.speed_step_minutes),
        options.seed.value_or(QRandomGenerator::global()->generate64())};
    for (const QString& chapter : text.chapters)
        rendering.characters += chapter.size() + 1;
    {
        ExportProgress progress(messages, progress_bar);
        for (std::size_t i = 0; i < text.chapters.size(); ++i) {
            if (!render_chapter(text.chapters[i], temporaries[i], QFileInfo(finals[i]).fileName(),
                                rendering, progress, error)) {
                progress.clear();
                if (error.isEmpty()) {
                    std::fprintf(messages, "kestrun: interrupted: no file was written\n");
                    return INTERRUPTED;
                }
                return fail(QStringLiteral("cannot write '%1': %2").arg(finals[i], error));
            }
            rendering.characters_done += text.chapters[i].size() + 1;
        }
    }
    if (!outputs.commit(error))
        return fail(error);
    if (text.skipped > 0)
        std::fprintf(messages, "kestrun: %s\n", text.warning().toLocal8Bit().constData());
    return SUCCESS;
}

// Renders one chapter into the file at path (the progress bar shows name):
// the band is rendered on a thread of its own while this one writes, so the
// synthesis and the encoder share the time of two cores. False with the
// writer's reason in error, or with an empty error when interrupted.
bool ExportCommand::render_chapter(const QString& chapter, const QString& path, const QString& name,
                                   Rendering& rendering, ExportProgress& progress, QString& error)
{
    if (!writer.open(path, options.format, options.sample_rate)) {
        error = writer.error();
        return false;
    }
    BlockQueue queue(QUEUE_BLOCKS, BLOCK_FRAMES);
    std::thread renderer([&] { render_pieces(chapter, rendering, queue); });
    bool written = true;
    while (BlockQueue::Block* block = queue.full_block()) {
        if (interrupted && interrupted()) {
            error.clear();
            written = false;
            break;
        }
        if (!writer.write(block->samples.data(), block->frames)) {
            error = writer.error();
            written = false;
            break;
        }
        progress.update(block->progress, name);
        queue.written();
    }
    queue.stop();
    renderer.join();
    if (written && !writer.finish()) {
        error = writer.error();
        written = false;
    }
    if (!written)
        writer.abort();
    return written;
}

// The renderer's thread: the chapter's pieces, one scene each, into the
// queue block by block, until the chapter ends or the writer stops.
void ExportCommand::render_pieces(const QString& chapter, Rendering& rendering,
                                  BlockQueue& queue) const
{
    const double chapter_characters = static_cast<double>(chapter.size() + 1);
    const double level = amplitude(options);
    // The speed steps count from the start of each file, as each is heard
    // on its own.
    std::int64_t chapter_samples = 0;
    SegmentPlanner planner(chapter, rendering.schedule);
    while (!planner.finished()) {
        const double share_before = planner.planned_share();
        const SegmentPlanner::Segment piece =
            planner.next(static_cast<double>(chapter_samples) / options.sample_rate);
        const double share = planner.planned_share() - share_before;

        SceneRenderer renderer(scene_for(piece, level, rendering.pieces++, rendering.seed));
        const std::int64_t length = renderer.length();
        for (std::int64_t done = 0; done < length;) {
            BlockQueue::Block* block = queue.free_block();
            if (block == nullptr)
                return;
            const int frames =
                static_cast<int>(std::min<std::int64_t>(BLOCK_FRAMES, length - done));
            std::fill_n(block->samples.begin(), frames, std::int16_t{0});
            renderer.render(block->samples.data(), frames);
            block->frames = frames;
            done += frames;
            const double chapter_share =
                share_before + share * static_cast<double>(done) / static_cast<double>(length);
            block->progress = (static_cast<double>(rendering.characters_done) +
                               chapter_share * chapter_characters) /
                              static_cast<double>(rendering.characters);
            queue.filled();
        }
        chapter_samples += length;
    }
    queue.finish();
}

// One piece's scene: the wanted station with the piece's text and speeds on
// the band the options ask for, drawn from the piece's own seed.
Scene ExportCommand::scene_for(const SegmentPlanner::Segment& piece, double level,
                               std::uint64_t number, std::uint64_t seed) const
{
    Station wanted;
    wanted.text = piece.text;
    wanted.wpm = piece.speeds.wpm;
    wanted.effective_wpm = piece.speeds.effective_wpm;
    wanted.pitch_hz = options.tone_hz;
    BandConditions conditions;
    conditions.noise = options.snr_db.has_value();
    conditions.snr_db = options.snr_db.value_or(conditions.snr_db);
    conditions.qsb_bandwidth_hz = options.qsb_bandwidth_hz;
    conditions.qrn_per_second = options.qrn_per_second;
    conditions.qrm_stations = options.qrm_stations;
    conditions.filter_width_hz = options.bandwidth_hz;
    conditions.fist = Fist::typical(options.fist);
    Scene scene = Scene::around(wanted, conditions, level, piece_seed(seed, number));
    scene.sample_rate = options.sample_rate;
    // A scene ends one character gap after its text; the next piece's first
    // word comes a word gap after the last one here.
    if (!piece.last) {
        const MorseTiming timing =
            MorseTiming::for_speeds(piece.speeds.wpm, piece.speeds.effective_wpm);
        scene.tail_s = std::max(0.0, timing.word_gap_s - timing.character_gap_s);
    }
    return scene;
}
