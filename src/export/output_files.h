// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <vector>

// The files an export makes, each written under a hidden temporary name in
// its final folder and renamed into place only when every one of them is
// complete: an export that fails at any point (a full disk, a bad value found
// late, an interrupted run) leaves no half-made file behind. Whatever was not
// renamed is removed when this goes.
class OutputFiles {
  public:
    OutputFiles() = default;
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // A new empty file beside final_path, to be written instead of it; nothing,
    // with the reason in error, when none can be made there.
    std::optional<QString> reserve(const QString& final_path, QString& error);
    // Renames every reserved file to its final name, replacing what is there.
    // False with the reason in error; then none of them is left, neither
    // the temporary files nor those already renamed.
    bool commit(QString& error);

  private:
    struct File {
        QString temporary;
        QString final;
    };
    std::vector<File> files;
};
