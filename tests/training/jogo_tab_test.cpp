// SPDX-License-Identifier: GPL-3.0-or-later
// The keying game on the keying engine: a scripted paddle keys the answers,
// the engine's stream is made by hand block by block, and playbacks end at
// once (their waits scaled to zero) unless a test needs one running.
#include "tab_fixture.h"

#include "support/clip_folder.h"
#include "support/game_controls.h"
#include "training/jogo_tab.h"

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

    std::unique_ptr<JogoTab> make_game(double time_scale = 0.0)
    {
        ExerciseSeams seams;
        seams.random_index = [this](int n) { return random_index(n); };
        seams.playback_time_scale = time_scale;
        auto tab = std::make_unique<JogoTab>(fixture->context, fixture->training, nullptr, seams);
        tab->set_shown(true);
        return tab;
    }

    void make_clip(const QString& base) { QVERIFY(clip_folder.make({base})); }

    void run(double seconds) { fixture->rig.run(seconds); }

    // Keys one code sequence as one character: each element, then the silence
    // that completes the character.
    void key(const QString& code) { fixture->rig.key_code(code); }

    // START, and waits for the question's input to open.
    void start_and_wait_for_input()
    {
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QTRY_VERIFY(game->rules().waiting_input());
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
        QVERIFY(!game->rules().waiting_input());
        QTRY_VERIFY(game->rules().waiting_input());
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
        fixture->audio.clear();
        key(".");
        QCOMPARE(ui().result_label->text(), QStringLiteral("Correto | E"));
        QCOMPARE(labels(), (QStringList{"1", "1", "0", "100.0%", "1", "1"}));
        auto tones = fixture->audio.tones();
        // The silent hit tone (the keyed dot's sidetone is made in the stream).
        QCOMPARE(tones.size(), std::size_t(1));
        QCOMPARE(tones[0].samples.size(), std::size_t(3528));
        QVERIFY(std::all_of(tones[0].samples.begin(), tones[0].samples.end(),
                            [](auto s) { return s == 0; }));

        QTRY_COMPARE(game->rules().score().total, 2); // T, after the pause
        QTRY_VERIFY(game->rules().waiting_input());
        fixture->audio.clear();
        key(".");
        QCOMPARE(ui().result_label->text(), QStringLiteral("Erro | recebido: E"));
        QCOMPARE(labels(), (QStringList{"1", "1", "1", "50.0%", "0", "2"}));
        tones = fixture->audio.tones();
        QCOMPARE(tones.size(), std::size_t(1));
        QCOMPARE(tones[0].samples.size(), std::size_t(8820));
        const auto peak = *std::max_element(tones[0].samples.begin(), tones[0].samples.end());
        QVERIFY(peak > 11000 && peak <= 11468); // 0.35 x 32767
    }

    void morse_question_uses_the_settings_at_its_start()
    {
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton); // Morse
        select_only(*ui().panel, {"R"});
        fixture->change_settings([](KeyingSettings& set) { set.frequency = 1000; });
        fixture->change_settings([](KeyingSettings& set) { set.volume = 100; });
        fixture->set_wpm(20);
        start_and_wait_for_input();
        const auto tones = fixture->audio.tones();
        QCOMPARE(tones.size(), std::size_t(3)); // .-.
        QCOMPARE(tones[0].samples.size(), std::size_t(2646));
        QCOMPARE(tones[1].samples.size(), std::size_t(7938));
        QVERIFY(fixture->audio.clips().isEmpty());
    }

    void spoken_question_plays_the_clip()
    {
        make_clip(QStringLiteral("interrogacao"));
        select_only(*ui().panel, {"?"});
        start_and_wait_for_input();
        QCOMPARE(fixture->audio.clips(), QStringList{"audios_morse_en/interrogacao.wav"});
        QVERIFY(fixture->audio.tones().empty());
    }

    void only_the_last_character_of_a_playback_counts()
    {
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
        QTRY_VERIFY(game->rules().waiting_input());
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
        QCOMPARE(game->playbacks().count(), std::size_t(0));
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
        select_only(*ui().panel, {}, {"CQ"});
        start_and_wait_for_input();
        key("-.-.");
        QCOMPARE(game->rules().answer_so_far(), QStringLiteral("C"));
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QVERIFY(game->rules().answer_so_far().isEmpty());
        QVERIFY(!game->rules().waiting_input());
        QCOMPARE(labels(), (QStringList{"0", "0", "0", "0%", "0", "1"}));
        QTRY_VERIFY(game->rules().waiting_input());
        key("-.-.");
        key("--.-");
        QCOMPARE(ui().result_label->text(), QStringLiteral("Correto | CQ"));
    }

    // START stops the playback still running for the question it replaces;
    // QTH at 5 WPM would play for 9.1 s, far beyond the wait here.
    void start_stops_a_running_playback()
    {
        game = make_game(1.0);
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton); // Morse
        fixture->set_wpm(5);
        select_only(*ui().panel, {}, {"QTH"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QTRY_VERIFY(!fixture->audio.tones().empty());
        QCOMPARE(game->playbacks().running(), std::size_t(1));
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(game->playbacks().running(), std::size_t(1), 3000);
        QVERIFY(!game->rules().waiting_input());
    }

    void destroying_the_tab_during_a_morse_playback()
    {
        game = make_game(1.0);
        QTest::mouseClick(ui().audio_mode_btn, Qt::LeftButton);
        fixture->set_wpm(5);
        select_only(*ui().panel, {}, {"QTH"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QTRY_VERIFY(!fixture->audio.tones().empty());
        game.reset(); // stops and joins the playback thread
        const auto tones = fixture->audio.tones().size();
        QCoreApplication::processEvents();
        QCOMPARE(fixture->audio.tones().size(), tones);
    }

    // The wait for a clip's end is cut short too, or this would last hours.
    void destroying_the_tab_while_a_clip_plays()
    {
        make_clip(QStringLiteral("E"));
        fixture->audio.clip_busy_polls = 1000000;
        game = make_game(1.0);
        select_only(*ui().panel, {"E"});
        QTest::mouseClick(ui().start_button, Qt::LeftButton);
        QTRY_VERIFY(!fixture->audio.clips().isEmpty());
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
