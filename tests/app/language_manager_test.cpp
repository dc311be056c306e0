// SPDX-License-Identifier: GPL-3.0-or-later
// The language catalogue: the shipped files, and what a missing or broken
// file leaves on screen (the keys themselves) and on standard output.
#include "common/language_manager.h"
#include "support/stdout_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The keys that both shipped language files must hold, no more and no fewer. A new text needs its
// key here, an entry in each file and a higher count in shipped_files_give_every_key; leaving one
// out makes that test fail.
const QStringList ALL_KEYS = {
    "tab_decoder", "tab_audio_training", "tab_game", "tab_chat", "hid_waiting", "hid_connected",
    "hid_disconnected", "audio_ok", "audio_unavailable", "language", "restart_to_apply", "controls",
    "frequency", "volume", "basic_iambic_mode", "soft_edges", "save_settings", "converted_text",
    "clear", "copy", "morse_table", "real_time", "current_buffer", "history", "settings",
    "settings_saved", "space_log", "answer", "audio_training", "commons_qso", "errors",
    "game_started", "hide_upper", "hits", "letters", "mode", "morse_game", "new_letter",
    "next_delay", "numbers", "pure_cw", "save_profile", "score", "select_all", "select_one_item",
    "selection", "show", "show_upper", "specials", "spoken_audio", "statistics", "status_training",
    "streak", "total", "waiting_start", "connected_server", "connecting", "decode_remote_cw",
    "disconnected", "joined_room", "max_characters", "message_placeholder", "nick_label",
    "nickname_saved", "offline", "online", "reconnect", "reconnecting", "room_label", "save",
    "send", "server_disconnected", "text_chat",
    // The Koch course, Farnsworth spacing, the statistics and the Progress tab.
    "tab_progress", "effective_speed", "effective_off", "koch_course", "koch_off", "koch_lesson_n",
    "focus_weak", "koch_next_offer", "statistics_off", "answer_not_stored", "progress_exercise",
    "progress_all", "progress_game", "progress_trainer", "progress_unavailable", "progress_item",
    "progress_accuracy_7d", "progress_accuracy_all", "progress_median_7d", "progress_median_all",
    "progress_answers", "progress_keyed_instead", "progress_times", "progress_session_start",
    "progress_accuracy", "progress_per_item", "progress_confusions", "progress_sessions",
    "progress_last_7_days", "progress_all_time", "progress_accuracy_per_item",
    "progress_daily_accuracy",
    // The keyer modes and the reading of hand keying.
    "keyer", "keyer_basic", "keyer_iambic_a", "keyer_iambic_b", "keyer_ultimatic", "keyer_bug",
    "keyer_straight", "adaptive_lock", "estimated_speed",
    // The listening conditions: the chooser, its dialog, and the Progress tab's tables.
    "conditions", "conditions_adjust", "conditions_title", "conditions_clean", "conditions_weak",
    "conditions_fading", "conditions_static", "conditions_busy", "conditions_contest",
    "conditions_custom", "conditions_preset", "conditions_noise_group", "conditions_noise",
    "conditions_snr", "conditions_propagation", "conditions_qsb", "conditions_flutter",
    "conditions_qrn", "conditions_band", "conditions_qrm", "conditions_filter", "conditions_off",
    "conditions_none", "conditions_fist_group", "conditions_fist", "conditions_fist_ideal",
    "conditions_fist_hand", "conditions_fist_bug", "conditions_fist_straight_key",
    "conditions_spread", "conditions_dah_ratio", "conditions_seed_group", "conditions_fixed_seed",
    "conditions_seed", "conditions_ok", "conditions_cancel", "progress_by_conditions",
    "progress_condition", "progress_snr", "progress_no_noise"};
} // namespace

// Each test starts a StdoutCapture where messages matter, then constructs a LanguageManager, which
// loads its file in the constructor, and looks at three things: what was printed, how many texts
// were kept and what get() returns. The shipped files must load in silence and be complete. For
// bad files the rule is that the program carries on: at most one line is printed, and a key
// without a text stands for itself.
class LanguageManagerTest : public QObject {
    Q_OBJECT
  private slots:
    void shipped_files_give_every_key_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tab_title");
        QTest::newRow("English") << "en"
                                 << "Decoder";
        QTest::newRow("Portuguese") << "pt"
                                    << "Decodificador";
    }
    void shipped_files_give_every_key()
    {
        QFETCH(QString, code);
        QFETCH(QString, tab_title);
        // A fixed count guards the list itself: a key dropped here by mistake would otherwise just
        // go unchecked.
        QCOMPARE(ALL_KEYS.size(), 154);
        // The capture must exist before the manager, since loading and its messages happen in the
        // constructor.
        StdoutCapture out;
        LanguageManager lang(code); // beside the program, where the build copies them
        QCOMPARE(out.text(), QString());
        // Together with the loop below this works in both directions: the loop finds a listed key
        // without a text, and the equal sizes show a key in the file that the list does not have.
        QCOMPARE(lang.translations.size(), ALL_KEYS.size());
        for (const QString& key : ALL_KEYS)
            QVERIFY2(lang.get(key) != key && !lang.get(key).isEmpty(), qPrintable(key));
        // One known title per language shows that the right file was read, which the counts alone
        // would not.
        QCOMPARE(lang.get("tab_decoder"), tab_title);
    }

    void portuguese_keeps_its_accents()
    {
        LanguageManager lang("pt");
        // The text has two letters outside ASCII, Á and í. Reading the file's UTF-8 in another
        // encoding would turn each into other characters.
        QCOMPARE(lang.get("audio_unavailable"), QStringLiteral("Áudio: indisponível"));
    }

    void missing_file_prints_one_line_and_shows_keys()
    {
        StdoutCapture out;
        LanguageManager lang("fr");
        const QString printed = out.text();
        QVERIFY2(printed.startsWith("Erro carregando idioma: "), qPrintable(printed));
        // Counting line breaks proves there is one message in all, not one per key asked for.
        QCOMPARE(printed.count('\n'), 1);
        // The requested code is kept even though its file could not be loaded; it does not fall
        // back to another language.
        QCOMPARE(lang.language, QStringLiteral("fr"));
        QVERIFY(lang.translations.isEmpty());
        QCOMPARE(lang.get("tab_decoder"), QStringLiteral("tab_decoder"));
    }

    void file_contents_data()
    {
        // "prints" says whether an error line is expected, and "texts" how many entries must be
        // left after loading.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("prints");
        QTest::addColumn<int>("texts");
        // An empty catalogue is valid: no texts, but no error either. The row for an empty file
        // differs, because no bytes at all are not a JSON document.
        QTest::newRow("empty object: no message") << QByteArray("{}") << false << 0;
        QTest::newRow("one key") << QByteArray(R"({"tab_chat": "Chat"})") << false << 1;
        QTest::newRow("not JSON") << QByteArray("tab_chat = Chat") << true << 0;
        // This is valid JSON but has no keys to look up, so it counts as an error just like text
        // that cannot be parsed.
        QTest::newRow("top level array") << QByteArray(R"(["tab_chat", "Chat"])") << true << 0;
        QTest::newRow("top level string") << QByteArray(R"("Chat")") << true << 0;
        // A number, a null and an object are each passed over without a message, and one bad value
        // does not cost the file its good ones: of four entries only "tab_chat" is left.
        QTest::newRow("non-text values skipped, texts kept")
            << QByteArray(R"({"tab_chat": "Chat", "save": 3, "send": null, "copy": {"a": "b"}})")
            << true << 1;
        // The bytes FF and FE never occur in UTF-8. The literal is an ordinary one with escaped
        // quotes because a raw string would keep \xff as four characters.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"tab_chat\": \"\xff\xfe\"}") << true << 0;
        QTest::newRow("empty file") << QByteArray() << true << 0;
    }
    void file_contents()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, prints);
        QFETCH(int, texts);
        // The directory and the file in it are removed when the test function ends, so the rows
        // cannot see each other's files.
        QTemporaryDir dir;
        // The name is the language code plus .json, which is how the manager finds it when given
        // "xx" and this directory.
        QFile file(dir.filePath("xx.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out what is still buffered; otherwise the manager could read an empty or
        // partial file.
        file.close();
        StdoutCapture out;
        LanguageManager lang("xx", dir.path());
        const QString printed = out.text();
        // The comparison works both ways: a message must appear when one is expected and must be
        // absent when it is not.
        QCOMPARE(printed.startsWith("Erro carregando idioma: "), prints);
        QVERIFY(printed.count('\n') <= 1);
        QCOMPARE(lang.translations.size(), texts);
        // "save" is present in the row with mixed values, but as the number 3, so it must fall
        // back to its key just as "space_log" does, which is in no row.
        QCOMPARE(lang.get("save"), QStringLiteral("save"));
        QCOMPARE(lang.get("space_log"), QStringLiteral("space_log"));
    }
};

// Loading texts needs no GUI, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(LanguageManagerTest)
#include "language_manager_test.moc"
