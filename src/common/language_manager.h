// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

// The catalogue of interface texts for one language, read once from
// languages/<code>.json beside the program. A key without a text shows as the
// key itself, so a missing or broken file leaves the program usable.
// Built on the GUI thread and never changed afterwards: any thread may read it.
class LanguageManager {
  public:
    explicit LanguageManager(const QString& language = QStringLiteral("en"));
    // Reads from the given folder instead of the one beside the program.
    LanguageManager(const QString& language, const QString& languages_dir);

    void load_language(const QString& language);
    QString get(const QString& key) const;

    QString language;
    QHash<QString, QString> translations;

    // Parses a language file. On failure returns false with the reason in error
    // and leaves out empty. Members whose values are not texts are skipped (their
    // keys show as themselves); skipped counts them.
    static bool parse(const QByteArray& bytes, QHash<QString, QString>& out, QString& error,
                      int& skipped);

  private:
    QString languages_dir;
};
