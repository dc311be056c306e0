// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/language_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cstdio>

namespace {

// Loads a JSON object of texts into a hash and answers lookups from it. Construction runs
// load_language, which empties the table before opening the file and then has parse fill it. A
// failure is printed to stdout and leaves the table empty, so get falls back to returning the key.
QString default_languages_dir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("languages"));
}

void print_load_error(const QString& description)
{
    std::printf("Erro carregando idioma: %s\n", description.toUtf8().constData());
    // Without the flush the message could sit in the buffer when stdout is not a terminal.
    std::fflush(stdout);
}

} // namespace

LanguageManager::LanguageManager(const QString& code)
    : LanguageManager(code, default_languages_dir())
{
}

LanguageManager::LanguageManager(const QString& code, const QString& dir)
    : language(code), languages_dir(dir)
{
    load_language(code);
}

bool LanguageManager::parse(const QByteArray& bytes, QHash<QString, QString>& out, QString& error,
                            int& skipped)
{
    out.clear();
    skipped = 0;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding happens in this conversion to QString, so hasError below has an answer only
    // after it.
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        error = QStringLiteral("invalid UTF-8 text");
        return false;
    }
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse_error);
    if (doc.isNull()) {
        error = parse_error.errorString();
        return false;
    }
    // A file that is valid JSON but not an object holds no texts we could use:
    // treat it like a broken file.
    if (!doc.isObject()) {
        error = QStringLiteral("top level is not a JSON object");
        return false;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // {"a": "x", "b": 3} gives one text and a skipped count of 1, and still succeeds.
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
        else
            ++skipped;
    }
    return true;
}

void LanguageManager::load_language(const QString& code)
{
    // Set before the file is tried, so language names the requested code even when loading fails.
    language = code;
    translations.clear();
    const QString path = QDir(languages_dir).filePath(code + QStringLiteral(".json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        print_load_error(file.errorString() + QStringLiteral(": ") + path);
        return;
    }
    QString error;
    int skipped = 0;
    if (!parse(file.readAll(), translations, error, skipped)) {
        print_load_error(error);
        return;
    }
    // Not a failure: the texts that were read stay in use.
    if (skipped > 0)
        print_load_error(QStringLiteral("%1 value(s) that are not text ignored").arg(skipped));
}

QString LanguageManager::get(const QString& key) const
{
    return translations.value(key, key);
}
