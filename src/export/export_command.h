// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "band/scene.h"
#include "export/export_options.h"
#include "export/segment_planner.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <functional>

class BlockQueue;
class ExportProgress;
class SoundFileWriter;

// `kestrun --export TEXT --output FILE [options]`: reads the text, renders it
// through the band scene (one Scene::around per piece sent at one speed) in
// blocks written as they come, into one audio file or one per chapter, and
// exits. Anything wrong is said in one line, with status 2 and no output
// file left behind; characters without a code are counted in one warning.
class ExportCommand {
  public:
    static constexpr int SUCCESS = 0;
    static constexpr int FAILURE = 2;
    // As a shell reports a run ended by Ctrl-C.
    static constexpr int INTERRUPTED = 130;
    // Samples rendered and written at a time, and blocks on their way from
    // the renderer's thread to the writer.
    static constexpr int BLOCK_FRAMES = 4096;
    static constexpr int QUEUE_BLOCKS = 8;

    // messages: where errors, the warning and the progress bar go (standard
    // error); progress_bar: whether to draw one there (a terminal).
    // interrupted: asked between blocks; true stops the export as a failure.
    ExportCommand(SoundFileWriter& file_writer, std::FILE* message_stream, bool draw_progress,
                  std::function<bool()> interrupt_check = {});

    // arguments: the program's name first. The exit status.
    int run(const QStringList& arguments);

    // The file of chapter `number` (from 1): FILE's name plus -001, -002, ...
    // before its extension (book.ogg: book-001.ogg).
    static QString chapter_path(const QString& output_path, int number);

  private:
    struct Rendering;
    int fail(const QString& message);
    bool render_chapter(const QString& chapter, const QString& path, const QString& name,
                        Rendering& rendering, ExportProgress& progress, QString& error);
    void render_pieces(const QString& chapter, Rendering& rendering, BlockQueue& queue) const;
    Scene scene_for(const SegmentPlanner::Segment& piece, double level, std::uint64_t number,
                    std::uint64_t seed) const;

    SoundFileWriter& writer;
    std::FILE* messages;
    bool progress_bar;
    std::function<bool()> interrupted;
    ExportOptions options;
};
