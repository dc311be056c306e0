// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the language file loader. A language file sits beside the
// program and may be edited by hand or cut short: whatever it holds, reading it
// must end in a catalogue or a reason, never in a crash.
#include "common/language_manager.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A catalogue read before: a failed parse must not leave any of it behind.
    QHash<QString, QString> texts{{QStringLiteral("title"), QStringLiteral("Kestrun")}};
    QString error;
    int skipped = -1;
    if (!LanguageManager::parse(bytes, texts, error, skipped)) {
        FUZZ_CHECK(texts.isEmpty());
        FUZZ_CHECK(!error.isEmpty());
    }
    // Every member, kept or skipped, takes at least four bytes ("":0).
    FUZZ_CHECK(skipped >= 0);
    FUZZ_CHECK((static_cast<std::size_t>(texts.size()) + static_cast<std::size_t>(skipped)) * 4 <=
               size);
    return 0;
}
