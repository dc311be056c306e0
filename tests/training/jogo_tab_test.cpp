// SPDX-License-Identifier: GPL-3.0-or-later
// The keying game on the keying engine: a scripted paddle keys the answers,
// and the engine's stream, with the items the game plays on it, is made by
// hand block by block. A spoken item with no clip file ends at once.
#include "tab_fixture.h"

#include "support/clip_folder.h"
#include "support/game_controls.h"
#include "training/jogo_tab.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <random>

class JogoTabTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TabFixture> fixture;
    std::unique_ptr<JogoTab> game;
    ClipFolder clip_folder;
    std::function<int(int)> random_index;

    // The game tab's controls, by their object names.
    GameControls ui() const { return GameControls(*game); }

    std::unique_ptr<JogoTab> make_game()
    {
        ExerciseSeams seams;
        seams.random_index = [this](int n) { return random_index(n); };
        auto tab = std::make_unique<JogoTab>(fixture->context, fixture->training, nullptr, seams);
        tab->set_shown(true);
        return tab;
    }

    void make_clip(const QString& base) { QVERIFY(clip_folder.make({base})); }

    void run(double seconds) { fixture->rig.run(seconds); }

    // Keys one code sequence as one character: each element, then the silence
    // that completes the character.
    void key(const QString& code) { fixture->rig.key_code(code); }

    // Runs the engine (the item playing on it) and the window's timers (the
    // pause before a question, the watch on a spoken clip) until the input
    // opens.
    void wait_for_input()
    {
        QElapsedTimer real;
        real.start();
        for (int block = 0; block < 20000 && real.elapsed() < 10000; ++block) {
            if (game->rules().waiting_input())
                return;
            fixture->rig.step();
            QCoreApplication::processEvents();
        }
        QVERIFY(game->rules().waiting_input());
    }

    // START, and waits for the question's input to open.
    void start_and_wait_for_input()
    {
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        wait_for_input();
    }

    // The sounds of the engine's stream since `from` (a sample position).
    std::vector<KeyingRig::Sound> sounds_since(std::int64_t from) const
    {
        std::vector<KeyingRig::Sound> found;
        for (const KeyingRig::Sound& sound : fixture->rig.sounds())
            if (sound.start >= from)
                found.push_back(sound);
        return found;
    }

    QStringList labels() const
    {
        return {ui().score_label->text(),   ui().hit_label->text(),    ui().error_label->text(),
                ui().percent_label->text(), ui().streak_label->text(), ui().total_label->text()};
    }

  private slots:
    void initTestCase() { QVERIFY(clip_folder.enter()); }
    void cleanupTestCase() { clip_folder.leave(); }

    void init()
    {
        fixture = std::make_unique<TabFixture>();
        fixture->set_wpm(50);
        random_index = [](int) { return 0; };
        game = make_game();
    }

    void cleanup()
    {
        game.reset();
        fixture.reset();
    }

    void layout_and_controls()
    {
        const LanguageManager& lang = fixture->lang;
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));
        QCOMPARE(ui().char_label->objectName(), QStringLiteral("bigChar"));
        QCOMPARE(ui().result_label->text(), lang.get(QStringLiteral("waiting_start")));
        QCOMPARE(labels(), (QStringList{"0", "0", "0", "0%", "0", "0"}));
        QCOMPARE(ui().start_button->text(), QStringLiteral("START"));
        QCOMPARE(ui().panel->title(), lang.get(QStringLiteral("settings")));
        QVERIFY(game->styleSheet().contains(QStringLiteral("QLabel#bigChar")));

        QVERIFY(ui().audio_mode_btn->isChecked());
        QCOMPARE(ui().audio_mode_btn->text(), lang.get(QStringLiteral("spoken_audio")));
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton);
        QCOMPARE(ui().audio_mode_btn->text(), lang.get(QStringLiteral("pure_cw")));
        QVERIFY(ui().show_char_btn->isChecked());
        QCOMPARE(ui().show_char_btn->text(), lang.get(QStringLiteral("show_upper")));
        QTest::mouseClick(ui().show_char_btn, Qt::LeftButton);
        QCOMPARE(ui().show_char_btn->text(), lang.get(QStringLiteral("hide_upper")));
        QTest::mouseClick(ui().show_char_btn, Qt::LeftButton);
        QCOMPARE(ui().show_char_btn->text(), lang.get(QStringLiteral("show_upper")));

        QCOMPARE(ui().delay_dial->minimum(), 0);
        QCOMPARE(ui().delay_dial->maximum(), 50);
        QCOMPARE(ui().delay_dial->value(), 10);
        QCOMPARE(ui().delay_label->text(), QStringLiteral("1.0 s"));
        ui().delay_dial->setValue(0);
        QCOMPARE(ui().delay_label->text(), QStringLiteral("0.0 s"));
        ui().delay_dial->setValue(50);
        QCOMPARE(ui().delay_label->text(), QStringLiteral("5.0 s"));
        ui().delay_dial->setValue(7);
        QCOMPARE(ui().delay_label->text(), QStringLiteral("0.7 s"));
    }

    void start_poses_a_question()
    {
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton); // Morse
        game->take_character(QStringLiteral("."));
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QVERIFY(game->rules().running());
        QCOMPARE(game->rules().current_item().value_or(QString()), QStringLiteral("A"));
        QCOMPARE(labels(), (QStringList{"0", "0", "0", "0%", "0", "1"}));
        QCOMPARE(ui().result_label->text(), fixture->lang.get(QStringLiteral("answer")));
        QCOMPARE(ui().char_label->text(), QStringLiteral("A"));
        QVERIFY(ui().char_label->styleSheet().contains(QStringLiteral("120px")));
        // What was keyed before the question is not its answer.
        QVERIFY(!game->rules().has_pending());
        // The input opens once the item has been played.
        QVERIFY(!game->rules().waiting_input());
        wait_for_input();
    }

    void keyed_answers_data()
    {
        QTest::addColumn<QStringList>("characters");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("codes"); // keyed one by one, letter gaps between
        QTest::addColumn<QString>("answer");    // what the answer holds at the end
        QTest::addColumn<QString>("verdict");   // empty: not judged yet

        QTest::newRow("CQ as C, gap, Q")
            << QStringList{} << QStringList{"CQ"} << QStringList{"-.-.", "--.-"} << "CQ"
            << "Correto | CQ";
        QTest::newRow("K then Q for CQ")
            << QStringList{} << QStringList{"CQ"} << QStringList{"-.-", "--.-"} << "KQ"
            << "Erro | recebido: KQ";
        QTest::newRow("wrong first letter waits for the length")
            << QStringList{} << QStringList{"CQ"} << QStringList{"-.-"} << "K"
            << "";
        QTest::newRow("AR run together fills one place with +")
            << QStringList{} << QStringList{"AR"} << QStringList{".-.-."} << "+"
            << "";
        QTest::newRow("AR run together, then R")
            << QStringList{} << QStringList{"AR"} << QStringList{".-.-.", ".-."} << "+R"
            << "Erro | recebido: +R";
        QTest::newRow("DE run together reads B")
            << QStringList{} << QStringList{"DE"} << QStringList{"-..."} << "B"
            << "";
        QTest::newRow("CQ run together is dropped")
            << QStringList{} << QStringList{"CQ"} << QStringList{"-.-.--.-"} << ""
            << "";
        QTest::newRow("exclamation mark is dropped")
            << QStringList{"E"} << QStringList{} << QStringList{"-.-.--"} << ""
            << "";
        QTest::newRow("dollar sign is dropped")
            << QStringList{"E"} << QStringList{} << QStringList{"...-..-"} << ""
            << "";
        QTest::newRow("a dropped code leaves input open")
            << QStringList{"E"} << QStringList{} << QStringList{"..--", "."} << "E"
            << "Correto | E";
        QTest::newRow("punctuation")
            << QStringList{"?"} << QStringList{} << QStringList{"..--.."} << "?"
            << "Correto | ?";
    }

    void keyed_answers()
    {
        QFETCH(QStringList, characters);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, codes);
        QFETCH(QString, answer);
        QFETCH(QString, verdict);

        select_only(*ui().panel, characters, groups);
        start_and_wait_for_input();
        const QString asked = ui().result_label->text();
        for (const QString& code : codes)
            key(code);
        QCOMPARE(game->rules().answer_so_far(), answer);
        QCOMPARE(ui().result_label->text(), verdict.isEmpty() ? asked : verdict);
        QCOMPARE(game->rules().waiting_input(), verdict.isEmpty());
    }

    void judgement_counts_and_sounds()
    {
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton); // Morse
        select_only(*ui().panel, {"E", "T"});
        ui().delay_dial->setValue(0);
        start_and_wait_for_input(); // E
        std::int64_t from = fixture->rig.position();
        key(".");
        QCOMPARE(ui().result_label->text(), QStringLiteral("Correto | E"));
        QCOMPARE(labels(), (QStringList{"1", "1", "0", "100.0%", "1", "1"}));
        run(0.3);
        // The keyed dot's sidetone, and no more: the hit tone is silent.
        auto sounds = sounds_since(from);
        QCOMPARE(sounds.size(), std::size_t(1));
        QVERIFY(std::abs(sounds[0].length - 1058) <= 2); // a 50 WPM dot

        QTRY_COMPARE(game->rules().score().total, 2); // T, after the pause
        wait_for_input();
        from = fixture->rig.position();
        key(".");
        QCOMPARE(ui().result_label->text(), QStringLiteral("Erro | recebido: E"));
        QCOMPARE(labels(), (QStringList{"1", "1", "1", "50.0%", "0", "2"}));
        run(0.3);
        // The dot, then the low buzz of a miss: 8,820 samples at 0.35 volume.
        sounds = sounds_since(from);
        QCOMPARE(sounds.size(), std::size_t(2));
        QVERIFY(std::abs(sounds[1].length - 8820) <= 2);
        const auto buzz = fixture->rig.stream.begin() + sounds[1].start;
        const auto peak = *std::max_element(buzz, buzz + sounds[1].length);
        QVERIFY(peak > 11000 && peak <= 11468); // 0.35 x 32767
    }

    void morse_question_uses_the_settings_at_its_start()
    {
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton); // Morse
        select_only(*ui().panel, {"R"});
        fixture->change_settings([](KeyingSettings& set) { set.frequency = 1000; });
        fixture->change_settings([](KeyingSettings& set) { set.volume = 100; });
        fixture->set_wpm(20);
        const std::int64_t from = fixture->rig.position();
        start_and_wait_for_input();
        // The input opens after the item and the silence after it (R at 20
        // WPM: 12 units, 0.72 s), on the sample clock.
        const double played = double(fixture->rig.position() - from) / 44100;
        QVERIFY2(played >= 0.72 && played < 0.72 + 0.02, qPrintable(QString::number(played)));
        const auto sounds = sounds_since(from);
        QCOMPARE(sounds.size(), std::size_t(3)); // .-.
        QVERIFY(std::abs(sounds[0].length - 2646) <= 1);
        QVERIFY(std::abs(sounds[1].length - 7938) <= 1);
        QVERIFY(fixture->audio.clips().isEmpty());
    }

    // The window's thread is free while an item plays: its timers run, and
    // the item keeps its rhythm on the sample clock whatever they do.
    void a_morse_item_does_not_hold_the_window()
    {
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton); // Morse
        fixture->set_wpm(5);
        select_only(*ui().panel, {}, {"QTH"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton); // 9.1 s at 5 WPM
        QVERIFY(game->sound_playing() != 0);
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fired, 1000);
        QVERIFY(!game->rules().waiting_input());
        QVERIFY(game->sound_playing() != 0);
    }

    void spoken_question_plays_the_clip()
    {
        make_clip(QStringLiteral("interrogacao"));
        select_only(*ui().panel, {"?"});
        start_and_wait_for_input();
        QCOMPARE(fixture->audio.clips(), QStringList{"audios_morse_en/interrogacao.wav"});
        QCOMPARE(game->sound_playing(), quint32(0));
    }

    // The input opens once the spoken clip has ended.
    void spoken_question_opens_the_input_after_the_clip()
    {
        make_clip(QStringLiteral("E"));
        select_only(*ui().panel, {"E"});
        fixture->audio.clip_busy_polls = 5;
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QVERIFY(!game->rules().waiting_input());
        QVERIFY(ui().clip_watch->isActive());
        QTRY_VERIFY(game->rules().waiting_input());
        QVERIFY(!ui().clip_watch->isActive());
    }

    void only_the_last_character_of_a_playback_counts()
    {
        make_clip(QStringLiteral("A"));
        fixture->audio.clip_busy_polls = 3;
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QVERIFY(!game->rules().waiting_input());
        key(".-");   // A, during the playback
        key("-..."); // B overwrites it
        // Judged as soon as the input opens.
        QTRY_COMPARE(ui().result_label->text(), QStringLiteral("Erro | recebido: B"));
    }

    void character_completed_during_the_pause_is_discarded()
    {
        select_only(*ui().panel, {"E", "T"});
        ui().delay_dial->setValue(0);
        start_and_wait_for_input();
        key(".");
        QCOMPARE(ui().result_label->text(), QStringLiteral("Correto | E"));
        key("-"); // keyed in the pause
        QVERIFY(game->rules().has_pending());
        QTRY_COMPARE(game->rules().score().total, 2);
        wait_for_input();
        run(0.05);
        QVERIFY(game->rules().answer_so_far().isEmpty());
        QCOMPARE(ui().result_label->text(), fixture->lang.get(QStringLiteral("answer")));
    }

    void hidden_item_shows_stars()
    {
        QTest::mouseClick(ui().show_char_btn, Qt::LeftButton);
        select_only(*ui().panel, {}, {"QTH"});
        start_and_wait_for_input();
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));
        key("--.-");
        key("-");
        key("....");
        QCOMPARE(ui().result_label->text(), QStringLiteral("Correto | QTH"));
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));

        select_only(*ui().panel, {"E"});
        start_and_wait_for_input();
        QCOMPARE(ui().char_label->text(), QStringLiteral("*"));
    }

    void nothing_selected_stalls()
    {
        select_only(*ui().panel, {});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QCOMPARE(ui().result_label->text(), fixture->lang.get(QStringLiteral("select_one_item")));
        QCOMPARE(labels(), (QStringList{"0", "0", "0", "0%", "0", "0"}));
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));
        QCOMPARE(game->sound_playing(), quint32(0));
        key(".");
        QVERIFY(game->rules().answer_so_far().isEmpty());
        QVERIFY(!game->rules().waiting_input());
        // Nothing is scheduled: selecting items again does not wake the game.
        QVERIFY(!ui().next_question_timer->isActive());
    }

    void deselected_during_the_pause_stalls()
    {
        select_only(*ui().panel, {"E"});
        ui().delay_dial->setValue(0);
        start_and_wait_for_input();
        key(".");
        select_only(*ui().panel, {});
        QTRY_COMPARE(ui().result_label->text(),
                     fixture->lang.get(QStringLiteral("select_one_item")));
        QCOMPARE(labels(), (QStringList{"1", "1", "0", "100.0%", "1", "1"}));
        QCOMPARE(ui().char_label->text(), QStringLiteral("E"));
    }

    // Six items: the first six questions are all of them, then each question
    // is the one not among the last five, so the order repeats.
    void six_items_recur_in_a_fixed_order()
    {
        std::mt19937 generator(20240611);
        random_index = [&generator](int n) {
            return std::uniform_int_distribution<int>(0, n - 1)(generator);
        };
        select_only(*ui().panel, {"A", "B", "C", "D", "E", "F"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QStringList asked{game->rules().current_item().value_or(QString())};
        for (int i = 1; i < 24; ++i) {
            game->next_question();
            asked << game->rules().current_item().value_or(QString());
        }
        QStringList first_six = asked.mid(0, 6);
        first_six.sort();
        QCOMPARE(first_six, (QStringList{"A", "B", "C", "D", "E", "F"}));
        for (int i = 6; i < asked.size(); ++i)
            QCOMPARE(asked[i], asked[i - 6]);
        QCOMPARE(game->rules().recent_items(), asked.mid(asked.size() - 5));
    }

    // Five or fewer: once all are recent, the draw is from all of them again.
    void few_items_can_repeat_at_once()
    {
        select_only(*ui().panel, {"E", "T"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QStringList asked{*game->rules().current_item()};
        for (int i = 0; i < 3; ++i) {
            game->next_question();
            asked << *game->rules().current_item();
        }
        QCOMPARE(asked, (QStringList{"E", "T", "E", "E"}));
    }

    // Every index of a uniform source is tried once: K, selected as a letter
    // and as a group, is drawn for two indices out of four.
    void k_selected_twice_is_twice_as_likely()
    {
        select_only(*ui().panel, {"A", "K"}, {"K", "QTH"});
        int seen_n = 0;
        QMap<QString, int> tally;
        for (int index = 0; index < 4; ++index) {
            random_index = [&seen_n, index](int n) {
                seen_n = n;
                return index;
            };
            game->start_game();
            tally[*game->rules().current_item()] += 1;
        }
        QCOMPARE(seen_n, 4);
        QCOMPARE(tally.value("K"), 2);
        QCOMPARE(tally.value("A"), 1);
        QCOMPARE(tally.value("QTH"), 1);
    }

    void stale_release_is_ignored()
    {
        make_clip(QStringLiteral("E"));
        fixture->audio.clip_busy_polls = 3;
        select_only(*ui().panel, {"E"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        const int first = game->rules().generation();
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QVERIFY(game->rules().generation() != first);
        game->release_input(first);
        QVERIFY(!game->rules().waiting_input());
        QTRY_VERIFY(game->rules().waiting_input()); // the current question's own release
        // A late release of the old question cannot reopen a judged one.
        key(".");
        QVERIFY(!game->rules().waiting_input());
        game->release_input(first);
        QVERIFY(!game->rules().waiting_input());
    }

    void start_during_the_pause_cancels_the_next_question()
    {
        select_only(*ui().panel, {"E"});
        start_and_wait_for_input();
        key(".");
        QVERIFY(ui().next_question_timer->isActive());
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QVERIFY(!ui().next_question_timer->isActive());
        QCOMPARE(labels(), (QStringList{"0", "0", "0", "0%", "0", "1"}));
    }

    void start_drops_a_partial_answer()
    {
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton); // Morse
        select_only(*ui().panel, {}, {"CQ"});
        start_and_wait_for_input();
        key("-.-.");
        QCOMPARE(game->rules().answer_so_far(), QStringLiteral("C"));
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QVERIFY(game->rules().answer_so_far().isEmpty());
        QVERIFY(!game->rules().waiting_input());
        QCOMPARE(labels(), (QStringList{"0", "0", "0", "0%", "0", "1"}));
        wait_for_input();
        key("-.-.");
        key("--.-");
        QCOMPARE(ui().result_label->text(), QStringLiteral("Correto | CQ"));
    }

    // START stops the item still playing for the question it replaces;
    // QTH at 5 WPM would play for 9.1 s.
    void start_stops_a_running_playback()
    {
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton); // Morse
        fixture->set_wpm(5);
        select_only(*ui().panel, {}, {"QTH"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        const quint32 first = game->sound_playing();
        QVERIFY(first != 0);
        run(0.5);
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        const quint32 second = game->sound_playing();
        QVERIFY(second != 0 && second != first);
        // The first item stops at the next block: its end is told at once,
        // and its late report cannot open the new question's input.
        std::vector<quint32> finished;
        connect(&fixture->rig.engine, &KeyingEngine::sound_finished, this,
                [&finished](quint32 sound, double) { finished.push_back(sound); });
        const std::int64_t from = fixture->rig.position();
        run(0.1);
        QCOMPARE(finished, std::vector<quint32>{first});
        QVERIFY(!game->rules().waiting_input());
        // Only the new item sounds from here on, never the two together: no
        // sample is louder than one item's tone alone.
        run(10.0);
        const auto& stream = fixture->rig.stream;
        const auto loudest = [&stream](std::int64_t a, std::int64_t b) {
            return *std::max_element(stream.begin() + a, stream.begin() + b);
        };
        const std::int16_t one_item = loudest(0, from);
        QVERIFY(one_item > 1000);
        QCOMPARE(loudest(from, static_cast<std::int64_t>(stream.size())), one_item);
        QCOMPARE(finished.size(), std::size_t(2));
        QVERIFY(game->rules().waiting_input());
    }

    // A tab that goes stops its item: nothing more sounds.
    void destroying_the_tab_during_a_morse_playback()
    {
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton);
        fixture->set_wpm(5);
        select_only(*ui().panel, {}, {"QTH"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        run(0.3);
        QVERIFY(!fixture->rig.sounds().empty());
        game.reset();
        const std::int64_t from = fixture->rig.position() + KeyingRig::BLOCK;
        run(2.0);
        QVERIFY(sounds_since(from).empty());
    }

    // A clip still playing when the tab goes is no concern of the window's.
    void destroying_the_tab_while_a_clip_plays()
    {
        make_clip(QStringLiteral("E"));
        fixture->audio.clip_busy_polls = 1000000;
        select_only(*ui().panel, {"E"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QVERIFY(!fixture->audio.clips().isEmpty());
        game.reset();
        QCoreApplication::processEvents();
    }

    void profile_is_saved_under_its_own_key()
    {
        select_only(*ui().panel, {"5"}, {"SK"});
        QTest::mouseClick(ui().save_button, Qt::LeftButton);
        QSettings store(QStringLiteral("Varnholt"), QStringLiteral("Quorvel"));
        QCOMPARE(store.value(QStringLiteral("jogo_chars")).toStringList(),
                 (QStringList{"5", "SK"}));
        QVERIFY(!store.contains(QStringLiteral("auditivo_chars")));
        game = make_game();
        QCOMPARE(ui().panel->get_selected_characters(), (QStringList{"5", "SK"}));
    }
};

QTEST_MAIN(JogoTabTest)
#include "jogo_tab_test.moc"
