// SPDX-License-Identifier: GPL-3.0-or-later
// What the two exercises hand to the progress store, the Koch lesson offer,
// the weak-items draw as the tabs make it, and Farnsworth spacing in their
// playback. Answers are put straight into the game (the keying path has tests
// of its own); the items play on the keying engine, run by hand.
#include "tab_fixture.h"

#include "support/conditions_controls.h"
#include "support/game_answer.h"
#include "support/game_controls.h"
#include "support/memory_progress_store.h"
#include "support/selection_controls.h"
#include "support/trainer_controls.h"
#include "training/conditions_settings.h"
#include "training/farnsworth_spacing.h"
#include "training/jogo_tab.h"
#include "training/treino_auditivo_tab.h"

#include <QComboBox>
#include <QDial>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>

class ExerciseProgressTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TabFixture> fixture;
    MemoryProgressStore store;
    std::function<int(int)> random_index;

    ExerciseSeams seams()
    {
        ExerciseSeams extra;
        extra.random_index = [this](int n) { return random_index(n); };
        extra.single_shot = [](int, std::function<void()>) {};
        return extra;
    }

    std::unique_ptr<JogoTab> make_game()
    {
        auto game =
            std::make_unique<JogoTab>(fixture->context, fixture->training, nullptr, seams());
        QTest::mouseClick(GameControls(*game).audio_mode_btn, Qt::LeftButton); // Morse
        GameControls(*game).delay_dial->setValue(0);
        game->set_progress_store(store);
        return game;
    }

    // One question answered: its input opened, the answer keyed after
    // seconds, judged; then the next question is posed at once.
    static void answer(JogoTab& game, const QString& keyed, ManualClock& clock,
                       double seconds = 0.5)
    {
        game.release_input(game.rules().generation());
        clock.advance(seconds);
        key_game_answer(game, keyed);
        game.next_question();
    }

  private slots:
    void init()
    {
        QSettings(QStringLiteral("kestrun"), QStringLiteral("Quorvel")).clear();
        fixture = std::make_unique<TabFixture>();
        fixture->set_wpm(20);
        store.kept.clear();
        random_index = [](int) { return 0; };
    }

    void cleanup() { fixture.reset(); }

    void game_records_each_judged_answer_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("keyed");
        QTest::addColumn<bool>("correct");
        QTest::newRow("hit") << "K"
                             << "K" << true;
        QTest::newRow("miss") << "K"
                              << "R" << false;
        QTest::newRow("group") << "QTH"
                               << "QTH" << true;
        QTest::newRow("group missed") << "QTH"
                                      << "QTS" << false;
    }

    void game_records_each_judged_answer()
    {
        QFETCH(QString, item);
        QFETCH(QString, keyed);
        QFETCH(bool, correct);
        auto game = make_game();
        select_only(*GameControls(*game).panel,
                    item.size() == 1 ? QStringList{item} : QStringList{},
                    item.size() == 1 ? QStringList{} : QStringList{item});
        game->start_game();
        QVERIFY(store.kept.empty()); // asking records nothing
        answer(*game, keyed, fixture->clock, 0.8);
        QCOMPARE(store.kept.size(), std::size_t{1});
        const AnswerRecord& row = store.kept.front();
        QCOMPARE(row.exercise, QStringLiteral("game"));
        QCOMPARE(row.item, item);
        QCOMPARE(row.answer, keyed);
        QCOMPARE(row.correct, correct);
        QCOMPARE(row.response_ms, std::optional<int>(800));
        QCOMPARE(row.wpm, 20);
        QCOMPARE(row.at.toMSecsSinceEpoch(), qint64(fixture->wall.now() * 1000));
        QCOMPARE(row.at.timeSpec(), Qt::UTC);
    }

    void koch_lesson_offers_the_next_at_90_percent_data()
    {
        QTest::addColumn<int>("misses");
        QTest::addColumn<bool>("offered");
        QTest::newRow("10 misses in 100") << 10 << true;
        QTest::newRow("11 misses in 100") << 11 << false;
    }

    void koch_lesson_offers_the_next_at_90_percent()
    {
        QFETCH(int, misses);
        QFETCH(bool, offered);
        auto game = make_game();
        GameControls(*game).panel->set_lesson(1);
        game->start_game();
        for (int i = 0; i < 99; ++i) {
            const QString item = *game->rules().current_item();
            answer(*game, i < misses ? QStringLiteral("E") : item, fixture->clock);
            QVERIFY(GameControls(*game).next_lesson_button->isHidden());
        }
        answer(*game, *game->rules().current_item(), fixture->clock);
        QCOMPARE(!GameControls(*game).next_lesson_button->isHidden(), offered);
        if (!offered)
            return;
        QCOMPARE(GameControls(*game).next_lesson_button->text(),
                 QStringLiteral("90% reached: go on to lesson 2"));
        QTest::mouseClick(GameControls(*game).next_lesson_button, Qt::LeftButton);
        QCOMPARE(GameControls(*game).panel->lesson(), 2);
        QCOMPARE(GameControls(*game).panel->get_selected_characters(),
                 (QStringList{"K", "M", "U"}));
        QVERIFY(GameControls(*game).next_lesson_button->isHidden());
        QCOMPARE(QSettings(QStringLiteral("Varnholt"), QStringLiteral("Quorvel"))
                     .value("koch_lesson")
                     .toInt(),
                 2);
        // The new lesson starts from nothing: 99 more hits offer nothing yet.
        for (int i = 0; i < 99; ++i)
            answer(*game, *game->rules().current_item(), fixture->clock);
        QVERIFY(GameControls(*game).next_lesson_button->isHidden());
    }

    void no_offer_without_a_lesson_or_after_the_last()
    {
        auto game = make_game();
        game->start_game();
        for (int i = 0; i < 100; ++i)
            answer(*game, *game->rules().current_item(), fixture->clock);
        QVERIFY(GameControls(*game).next_lesson_button->isHidden());
        GameControls(*game).panel->set_lesson(40);
        for (int i = 0; i < 100; ++i)
            answer(*game, *game->rules().current_item(), fixture->clock);
        QVERIFY(GameControls(*game).next_lesson_button->isHidden());
    }

    // E missed in every stored answer, T never: with the option on, E holds
    // 900 of the 1000 tickets; the plain draw splits evenly.
    void weak_items_draw_uses_the_stored_answers_data()
    {
        QTest::addColumn<bool>("adaptive");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("option off") << false << "T";
        QTest::newRow("option on") << true << "E";
    }

    void weak_items_draw_uses_the_stored_answers()
    {
        QFETCH(bool, adaptive);
        QFETCH(QString, drawn);
        store.keep_game_rounds(10, {"E", "T"}, {"T"});
        auto game = make_game();
        select_only(*GameControls(*game).panel, {"E", "T"});
        SelectionControls(*GameControls(*game).panel).adaptive_check->setChecked(adaptive);
        random_index = [](int n) { return n / 2; };
        game->start_game();
        QCOMPARE(*game->rules().current_item(), drawn);
    }

    // Runs the engine until the trainer's item has been played; the clock
    // then stands at its end.
    void play_to_the_end(const TreinoAuditivoTab& trainer)
    {
        for (int block = 0; block < 2000 && trainer.sound_playing() != 0; ++block)
            fixture->rig.step();
        QCOMPARE(trainer.sound_playing(), quint32(0));
    }

    // Each answer is kept with the conditions its item was played in, chosen
    // on either tab for both; a spoken item is heard as recorded.
    void answers_keep_the_conditions_they_were_heard_in()
    {
        auto game = make_game(); // Morse
        TreinoAuditivoTab trainer(fixture->context, fixture->training, nullptr, seams());
        trainer.set_progress_store(store);
        select_only(*GameControls(*game).panel, {"E"});
        select_only(*TrainerControls(trainer).panel, {"E"});
        // Chosen on the trainer's own box: the game's follows.
        QComboBox* chosen_on_trainer = ConditionsChooserControls(trainer).preset_combo;
        const int weak = chosen_on_trainer->findData(QStringLiteral("weak"));
        chosen_on_trainer->setCurrentIndex(weak);
        emit chosen_on_trainer->activated(weak); // as the operator's choice says it
        QCOMPARE(ConditionsChooserControls(*game).preset_combo->currentData().toString(),
                 QStringLiteral("weak"));

        game->start_game();
        answer(*game, QStringLiteral("E"), fixture->clock);
        trainer.new_character();
        play_to_the_end(trainer);
        trainer.show_answer();
        // Clean again, and a spoken item in the game.
        // An item is kept with what it was played in, not what is on when
        // it is answered.
        fixture->training.conditions().set_preset(ConditionsPresets::Preset::Clean);
        game->next_question();
        answer(*game, QStringLiteral("E"), fixture->clock);
        fixture->training.conditions().set_preset(ConditionsPresets::Preset::Weak);
        QTest::mouseClick(GameControls(*game).audio_mode_btn, Qt::LeftButton); // spoken
        game->next_question();
        answer(*game, QStringLiteral("E"), fixture->clock);

        QCOMPARE(store.kept.size(), std::size_t{4});
        QCOMPARE(store.kept[0].condition, QStringLiteral("weak"));
        QCOMPARE(store.kept[0].snr_db, std::optional<double>(3.0));
        QCOMPARE(store.kept[1].exercise, QStringLiteral("trainer"));
        QCOMPARE(store.kept[1].condition, QStringLiteral("weak"));
        QCOMPARE(store.kept[1].snr_db, std::optional<double>(3.0));
        QCOMPARE(store.kept[2].condition, QStringLiteral("clean"));
        QVERIFY(!store.kept[2].snr_db);
        QCOMPARE(store.kept[3].condition, QStringLiteral("clean"));
        QVERIFY(!store.kept[3].snr_db);
    }

    void trainer_records_reveals_as_misses_and_moving_on_as_hits()
    {
        TreinoAuditivoTab trainer(fixture->context, fixture->training, nullptr, seams());
        trainer.set_progress_store(store);
        select_only(*TrainerControls(trainer).panel, {"E"});
        trainer.new_character();
        QVERIFY(store.kept.empty());
        play_to_the_end(trainer);
        fixture->clock.advance(1.25); // from the end of the item
        trainer.show_answer();
        trainer.show_answer();   // once per item
        trainer.new_character(); // revealed already: nothing more
        play_to_the_end(trainer);
        trainer.new_character(); // not revealed: recognised
        QCOMPARE(store.kept.size(), std::size_t{2});
        QCOMPARE(store.kept[0].exercise, QStringLiteral("trainer"));
        QCOMPARE(store.kept[0].item, QStringLiteral("E"));
        QCOMPARE(store.kept[0].answer, QString());
        QCOMPARE(store.kept[0].correct, false);
        QCOMPARE(store.kept[0].response_ms, std::optional<int>(1250));
        QCOMPARE(store.kept[1].correct, true);
        QVERIFY(!store.kept[1].response_ms);
    }

    // With an effective speed below the keying speed the trainer stretches
    // the gaps between characters; off, each character ends with 5 units. The
    // item is the group QTH, drawn with the New button and then replayed.
    void trainer_playback_follows_the_effective_speed_data()
    {
        QTest::addColumn<int>("effective");
        QTest::addColumn<double>("seconds");
        // QTH at 20 WPM: 9 elements, 23 units inside its characters; off, 5
        // units after each character; on, a character gap after each.
        const auto gaps = FarnsworthSpacing::from_speeds(20, 10);
        QTest::newRow("off") << 0 << 0.06 * (23 + 3 * 5);
        QTest::newRow("10 of 20") << 10 << 0.06 * 23 + 3 * gaps->character_gap;
        QTest::newRow("equal: off") << 20 << 0.06 * (23 + 3 * 5);
    }

    void trainer_playback_follows_the_effective_speed()
    {
        QFETCH(int, effective);
        QFETCH(double, seconds);
        fixture->change_settings(
            [effective](KeyingSettings& set) { set.effective_wpm = effective; });
        TreinoAuditivoTab trainer(fixture->context, fixture->training, nullptr, seams());
        select_only(*TrainerControls(trainer).panel, {}, {"QTH"});
        QTest::mouseClick(TrainerControls(trainer).new_button, Qt::LeftButton);
        play_to_the_end(trainer); // the draw's own playback
        double ended = 0;
        connect(&fixture->rig.engine, &KeyingEngine::sound_finished, this,
                [&ended](quint32, double time) { ended = time; });
        const double start = fixture->clock.now();
        const std::int64_t from = fixture->rig.position();
        trainer.replay_current();
        play_to_the_end(trainer);
        // Told at the end of the block that holds its last sample.
        const double block = double(KeyingRig::BLOCK) / 44100;
        QVERIFY2(ended - start >= seconds - 1e-6 && ended - start < seconds + block,
                 qPrintable(QString::number(ended - start)));
        int elements = 0;
        for (const KeyingRig::Sound& sound : fixture->rig.sounds())
            elements += sound.start >= from ? 1 : 0;
        QCOMPARE(elements, 9);
    }
};

QTEST_MAIN(ExerciseProgressTest)
#include "exercise_progress_test.moc"
