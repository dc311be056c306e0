// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The folder an exercise test runs in: the spoken clips are looked for in
// audios_morse_en/ below the current folder, so the test makes the ones it
// needs (empty files) in a temporary folder of its own.
class ClipFolder {
  public:
    // Makes the temporary folder the current one; false if it cannot.
    bool enter()
    {
        previous = QDir::currentPath();
        return dir.isValid() && QDir::setCurrent(dir.path());
    }
    void leave() const { QDir::setCurrent(previous); }

    // A clip for each item; false if one cannot be written.
    bool make(const QStringList& items) const
    {
        QDir(dir.path()).mkpath(QStringLiteral("audios_morse_en"));
        for (const QString& item : items) {
            QFile file(dir.path() + QStringLiteral("/audios_morse_en/") + item +
                       QStringLiteral(".wav"));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        return true;
    }

  private:
    QTemporaryDir dir;
    QString previous;
};
