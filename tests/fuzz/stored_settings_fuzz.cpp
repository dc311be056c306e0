// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: reading back the two settings stores. The input becomes a
// real settings file, so Qt's own reader of the format (sections, escapes,
// @StringList, @Variant, @ByteArray) runs on it as it does at start-up; then
// every key the program reads is read the way the program reads it, and every
// key the file has is read in every one of those ways.
#include "chat/chat_connection.h"
#include "common/stored_setting.h"
#include "fuzz_check.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString OWN_ID = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString ABSENT = QStringLiteral("absent");
constexpr int FALLBACK = 20;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// A store that lacks the key gives the default, whichever reader asks.
void check_reads(const QSettings& store, const QString& name)
{
    const int number = StoredSetting::whole_number(store, name, FALLBACK);
    const QString text = StoredSetting::text(store, name, ABSENT);
    const bool flag = StoredSetting::flag(store, name);
    const QStringList list = store.value(name).toStringList();
    if (!store.contains(name)) {
        FUZZ_CHECK(number == FALLBACK && text == ABSENT && !flag && list.isEmpty());
        return;
    }
    // A number read back from its own decimal text is itself.
    FUZZ_CHECK(StoredSetting::whole_number_from_text(QString::number(number), -1) == number);
    FUZZ_CHECK(StoredSetting::whole_number_from_text(text, FALLBACK) == number ||
               store.value(name).userType() == QMetaType::QStringList);
}

// The main store as the decoder tab, the main window and the chat read it.
void read_main_store(const QSettings& store)
{
    for (const char* name : {"wpm", "frequency", "volume", "iambic", "language", "cw_nickname"})
        check_reads(store, key(name));
    const ChatConnection::Options options = ChatConnection::options_from_settings(store, OWN_ID);
    FUZZ_CHECK(options.client_id == OWN_ID);
}

// The training store: the two selection profiles, lists of characters.
void read_training_store(const QSettings& store)
{
    for (const char* name : {"auditivo_chars", "jogo_chars"})
        check_reads(store, key(name));
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// QSettings keeps the files it has read in a cache and trusts it while size and
// modification time (to the millisecond) stay the same, so two inputs of one
// size written in one millisecond would both read as the first. Each content
// gets a file of its own, named after its hash.
QString write_store(const QByteArray& content)
{
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex());
    const QString path = folder().filePath(name + QStringLiteral(".conf"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(content) == content.size());
    return path;
}

} // namespace

// Qt warns about what it reads (an empty key, say) on every run; the fuzzer's
// own output is what matters here.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FUZZ_CHECK(folder().isValid());
    const QString path =
        write_store(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    {
        const QSettings store(path, QSettings::IniFormat);
        read_main_store(store);
        read_training_store(store);
        for (const QString& name : store.allKeys())
            check_reads(store, name);
    }
    QFile::remove(path);
    return 0;
}
