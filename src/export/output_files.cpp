// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/output_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

namespace {

// Random names collide once in a blue moon; a few tries settle it.
constexpr int NAME_TRIES = 16;

QString random_tag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 8; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return tag;
}

} // namespace

OutputFiles::~OutputFiles()
{
    for (const File& file : files)
        QFile::remove(file.temporary);
}

std::optional<QString> OutputFiles::reserve(const QString& final_path, QString& error)
{
    const QFileInfo final_file(final_path);
    if (final_file.isDir()) {
        error = QStringLiteral("cannot write '%1': it is a folder").arg(final_path);
        return std::nullopt;
    }
    const QDir folder = final_file.dir();
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        // Hidden, and named after its file, so a stray one is recognised.
        const QString path =
            folder.filePath(QStringLiteral(".%1.%2.part").arg(final_file.fileName(), random_tag()));
        QFile file(path);
        // Made afresh (never an existing file or a link someone left there),
        // with the permissions the user's umask gives new files.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            files.push_back({path, final_path});
            return path;
        }
        // Only a name already taken is worth another try.
        if (!QFileInfo::exists(path)) {
            error = QStringLiteral("cannot write '%1': %2").arg(final_path, file.errorString());
            return std::nullopt;
        }
    }
    error = QStringLiteral("cannot write '%1': no free temporary name beside it").arg(final_path);
    return std::nullopt;
}

bool OutputFiles::commit(QString& error)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& file = files[i];
        // rename() replaces an older file of that name in one step, which
        // QFile::rename refuses to do.
        if (std::rename(QFile::encodeName(file.temporary).constData(),
                        QFile::encodeName(file.final).constData()) != 0) {
            const int reason = errno;
            error =
                QStringLiteral("cannot write '%1': %2").arg(file.final, qt_error_string(reason));
            for (std::size_t done = 0; done < i; ++done)
                QFile::remove(files[done].final);
            for (std::size_t left = i; left < files.size(); ++left)
                QFile::remove(files[left].temporary);
            files.clear();
            return false;
        }
    }
    files.clear();
    return true;
}
