// SPDX-License-Identifier: GPL-3.0-or-later
// The listening trainer: paddle gestures in virtual time, the draw, replay,
// reveal and the tab's layout.
#include "tab_fixture.h"

#include "support/clip_folder.h"
#include "support/trainer_controls.h"
#include "training/treino_auditivo_tab.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <map>

namespace {

// Single-shot timers in virtual time: the test fires them when their time
// comes, with the keying engine (and the items it plays) run up to then.
struct VirtualTimers {
    KeyingRig& rig;
    std::multimap<double, std::function<void()>> pending;

    void schedule(int ms, std::function<void()> action)
    {
        pending.emplace(rig.clock.now() + ms / 1000.0, std::move(action));
    }

    // Fires, in order, every timer due by time t (seconds), each at its time.
    void fire_until(double t, const std::function<void(std::function<void()>&)>& fire)
    {
        while (!pending.empty() && pending.begin()->first <= t + 1e-9) {
            auto action = pending.begin()->second;
            const double due = pending.begin()->first;
            pending.erase(pending.begin());
            run_to(due);
            fire(action);
        }
    }

    // Makes the engine's blocks up to t, then sets the clock to t itself
    // (the next block sets it back to its own time).
    void run_to(double t)
    {
        rig.run_to(t);
        rig.clock.set(std::max(t, rig.clock.now() - 1.0 / 44100 * KeyingRig::BLOCK));
    }
};

struct Tick {
    int ms;
    int dot;
    int dash;
};

} // namespace

Q_DECLARE_METATYPE(QList<int>)

class TreinoAuditivoTabTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TabFixture> fixture;
    std::unique_ptr<VirtualTimers> timers;
    std::unique_ptr<TreinoAuditivoTab> tab;
    ClipFolder clip_folder;
    int draws = 0;
    int next_index = 0;

    // The selection's items get clip files, so a reveal shows up as a clip.
    void make_clips(const QStringList& items) { QVERIFY(clip_folder.make(items)); }

    // The trainer's controls, by their object names.
    TrainerControls ui() const { return TrainerControls(*tab); }

    // Runs the engine until the item playing has been played.
    void play_to_the_end()
    {
        for (int block = 0; block < 2000 && tab->sound_playing() != 0; ++block)
            fixture->rig.step();
        QCOMPARE(tab->sound_playing(), quint32(0));
    }

    // The item drawn, as the operator learns it: revealed, as the trainer
    // hides it until then.
    QString revealed_item()
    {
        ui().show_button->click();
        return ui().char_label->text();
    }

    ExerciseSeams seams()
    {
        ExerciseSeams s;
        s.random_index = [this](int n) {
            ++draws;
            return next_index % n;
        };
        s.single_shot = [this](int ms, std::function<void()> action) {
            timers->schedule(ms, std::move(action));
        };
        return s;
    }

    // What the ticks led to, as "action@ms" from the first tick: a reveal
    // speaks a clip, a new character draws, a replay only plays. What was
    // asked while an item played acts when it has ended: "action@end".
    QStringList run_ticks(const QList<Tick>& ticks)
    {
        QStringList log;
        const double start = fixture->clock.now();
        auto observe = [&](const std::function<void()>& step, bool at_end) {
            const double at = fixture->clock.now();
            const auto clips = fixture->audio.clips().size();
            const quint32 sound = tab->sound_playing();
            const int drawn = draws;
            step();
            const QString when = at_end ? QStringLiteral("end")
                                        : QString::number(std::lround((at - start) * 1000.0));
            if (fixture->audio.clips().size() > clips)
                log << QStringLiteral("reveal@") + when;
            if (draws > drawn)
                log << QStringLiteral("new@") + when;
            else if (tab->sound_playing() != 0 && tab->sound_playing() != sound)
                log << QStringLiteral("replay@") + when;
        };
        auto fire = [&](std::function<void()>& action) { observe(action, false); };
        // The engine's blocks, in which a playback may end and let what
        // waited for it act.
        auto run_to = [&](double t) {
            while (fixture->clock.now() < t - 1e-9)
                observe([&] { timers->run_to(std::min(t, fixture->clock.now() + 0.005)); }, true);
        };
        for (const Tick& tick : ticks) {
            const double t = start + tick.ms / 1000.0;
            for (auto due = timers->pending.begin();
                 due != timers->pending.end() && due->first <= t + 1e-9;
                 due = timers->pending.begin()) {
                run_to(due->first);
                timers->fire_until(due->first, fire);
            }
            run_to(t);
            observe([&] { tab->update_input(tick.dot, tick.dash); }, false);
        }
        while (!timers->pending.empty()) {
            run_to(timers->pending.begin()->first);
            timers->fire_until(timers->pending.begin()->first, fire);
        }
        run_to(fixture->clock.now() + 2.0);
        return log;
    }

  private slots:
    void initTestCase() { QVERIFY(clip_folder.enter()); }
    void cleanupTestCase() { clip_folder.leave(); }

    void init()
    {
        fixture = std::make_unique<TabFixture>();
        timers = std::make_unique<VirtualTimers>(VirtualTimers{fixture->rig, {}});
        draws = 0;
        next_index = 0;
        tab = std::make_unique<TreinoAuditivoTab>(fixture->context, fixture->training, nullptr,
                                                  seams());
        tab->set_shown(true);
    }

    void cleanup()
    {
        tab.reset();
        fixture.reset();
    }

    void layout()
    {
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));
        QCOMPARE(ui().char_label->objectName(), QStringLiteral("bigChar"));
        QCOMPARE(ui().char_label->alignment(), Qt::AlignCenter);
        QCOMPARE(ui().status_label->text(), fixture->lang.get(QStringLiteral("status_training")));
        QCOMPARE(ui().replay_button->text(), QStringLiteral("Replay"));
        QCOMPARE(ui().new_button->text(), fixture->lang.get(QStringLiteral("new_letter")));
        QCOMPARE(ui().show_button->text(), fixture->lang.get(QStringLiteral("show")));
        QCOMPARE(ui().save_button->text(), fixture->lang.get(QStringLiteral("save_profile")));
        QCOMPARE(ui().panel->title(), fixture->lang.get(QStringLiteral("selection")));
        const QString sheet = tab->styleSheet().simplified();
        QVERIFY(sheet.contains(QStringLiteral("QLabel#bigChar")));
        QVERIFY(sheet.contains(QStringLiteral("font-size: 120px")));
        QVERIFY(sheet.contains(QStringLiteral("font-weight: bold")));
        QVERIFY(sheet.contains(QStringLiteral("color: #FFD166")));
        // The four buttons come in this order in the panel's column.
        QList<QPushButton*> buttons = ui().panel->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 4);
        QVERIFY(buttons.indexOf(ui().save_button) < buttons.indexOf(ui().replay_button));
        QVERIFY(buttons.indexOf(ui().replay_button) < buttons.indexOf(ui().new_button));
        QVERIFY(buttons.indexOf(ui().new_button) < buttons.indexOf(ui().show_button));
    }

    void gestures_data()
    {
        QTest::addColumn<QList<int>>("ticks"); // ms, dot, dash, ms, dot, dash, ...
        QTest::addColumn<int>("held_before");  // the dot was held at the last tick seen here
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("both on one tick reveal")
            << QList<int>{0, 1, 1, 50, 1, 1, 100, 0, 0} << 0 << QStringList{"reveal@0"};
        QTest::newRow("50 ms apart reveal")
            << QList<int>{0, 1, 0, 50, 1, 1, 100, 0, 0} << 0 << QStringList{"reveal@50"};
        QTest::newRow("100 ms apart reveal") << QList<int>{0, 1, 0, 50, 1, 0, 100, 1, 1, 150, 0, 0}
                                             << 0 << QStringList{"reveal@100"};
        QTest::newRow("dash first, dot 100 ms later reveal")
            << QList<int>{0, 0, 1, 50, 0, 1, 100, 1, 1, 150, 0, 0} << 0
            << QStringList{"reveal@100"};
        // The replay plays until about 480 ms; the dash's new item waits for
        // its end.
        QTest::newRow("150 ms apart: two gestures")
            << QList<int>{0, 1, 0, 50, 1, 0, 100, 1, 0, 150, 1, 1, 200, 0, 0} << 0
            << QStringList{"replay@120", "new@end"};
        QTest::newRow("dot alone replays")
            << QList<int>{0, 1, 0, 50, 0, 0} << 0 << QStringList{"replay@120"};
        QTest::newRow("dash alone draws")
            << QList<int>{0, 0, 1, 50, 0, 0} << 0 << QStringList{"new@120"};
        QTest::newRow("held dot acts once")
            << QList<int>{0,   1, 0, 50,  1, 0, 100, 1, 0, 150, 1, 0,
                          500, 1, 0, 550, 1, 0, 600, 0, 0, 650, 0, 0}
            << 0 << QStringList{"replay@120"};
        QTest::newRow("press, release, press: one replay")
            << QList<int>{0, 1, 0, 50, 0, 0, 100, 1, 0, 150, 0, 0} << 0
            << QStringList{"replay@120"};
        // The dot's timer from tick 0 outlives the combination and acts on
        // the new dot press of tick 100.
        QTest::newRow("pending timer acts on a newer press")
            << QList<int>{0, 1, 0, 50, 0, 1, 100, 1, 1, 150, 0, 0} << 0
            << QStringList{"reveal@50", "replay@120"};
        QTest::newRow("held since last seen counts after a release")
            << QList<int>{0, 1, 0, 50, 1, 0, 100, 0, 0, 150, 1, 0, 200, 0, 0} << 1
            << QStringList{"replay@270"};
        QTest::newRow("held on arrival counts as a press")
            << QList<int>{0, 1, 0, 50, 1, 0, 100, 0, 0} << 0 << QStringList{"replay@120"};
    }

    void gestures()
    {
        QFETCH(QList<int>, ticks);
        QFETCH(int, held_before);
        QFETCH(QStringList, expected);

        make_clips({"E", "T"});
        select_only(*ui().panel, {"E", "T"});
        tab->new_character(); // something to replay and reveal
        play_to_the_end();
        timers->pending.clear();
        fixture->audio.clear();
        draws = 0;
        tab->gestures().set_levels(held_before != 0, false);

        QList<Tick> sequence;
        for (int i = 0; i + 2 < ticks.size(); i += 3)
            sequence.append({ticks[i], ticks[i + 1], ticks[i + 2]});
        QCOMPARE(run_ticks(sequence), expected);
    }

    void reveal_shows_and_speaks_the_item()
    {
        make_clips({"QTH"});
        select_only(*ui().panel, {}, {"QTH"});
        tab->show_answer(); // nothing drawn yet
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));
        QVERIFY(fixture->audio.clips().isEmpty());

        tab->new_character();
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));
        play_to_the_end();
        tab->show_answer();
        QCOMPARE(ui().char_label->text(), QStringLiteral("QTH"));
        QCOMPARE(fixture->audio.clips(), QStringList{"audios_morse_en/QTH.wav"});
        tab->replay_current(); // replaying keeps the label
        QCOMPARE(ui().char_label->text(), QStringLiteral("QTH"));
        play_to_the_end();
        tab->new_character();
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));
    }

    // The window goes on while an item plays; what is asked meanwhile acts,
    // in order, once it has ended, as it did when the playback held the
    // window.
    void what_is_asked_during_a_playback_waits_for_its_end()
    {
        make_clips({"QTH"});
        select_only(*ui().panel, {}, {"QTH"});
        tab->new_character(); // QTH at 20 WPM: 38 units, 2.28 s
        const double start = fixture->clock.now();
        fixture->rig.run(0.5);
        tab->show_answer();
        tab->replay_current();
        QCOMPARE(ui().char_label->text(), QStringLiteral("***"));
        QVERIFY(fixture->audio.clips().isEmpty());

        double revealed_at = 0;
        while (fixture->audio.clips().isEmpty() && fixture->clock.now() < start + 5) {
            fixture->rig.step();
            revealed_at = fixture->clock.now();
        }
        QCOMPARE(ui().char_label->text(), QStringLiteral("QTH"));
        QVERIFY2(revealed_at >= start + 2.28 && revealed_at < start + 2.28 + 0.02,
                 qPrintable(QString::number(revealed_at - start)));
        // The replay asked after the reveal plays next.
        QVERIFY(tab->sound_playing() != 0);
        const auto sounds = fixture->rig.sounds(5000);
        play_to_the_end();
        QCOMPARE(fixture->rig.sounds(5000).size(), sounds.size() + 3); // Q, T, H again
    }

    void replay_before_any_item_does_nothing()
    {
        tab->replay_current();
        QCOMPARE(tab->sound_playing(), quint32(0));
        QCOMPARE(draws, 0);
    }

    void draw_avoids_the_last_item_data()
    {
        QTest::addColumn<QStringList>("characters");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("expected"); // items drawn with index 0 each time

        QTest::newRow("two letters alternate")
            << QStringList{"E", "T"} << QStringList{} << QStringList{"E", "T", "E", "T"};
        QTest::newRow("one item repeats")
            << QStringList{"E"} << QStringList{} << QStringList{"E", "E", "E"};
        QTest::newRow("letter K and group K are one item")
            << QStringList{"K"} << QStringList{"K"} << QStringList{"K", "K", "K"};
        QTest::newRow("both K boxes excluded together")
            << QStringList{"K", "T"} << QStringList{"K"} << QStringList{"K", "T", "K", "T"};
    }

    void draw_avoids_the_last_item()
    {
        QFETCH(QStringList, characters);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, expected);
        select_only(*ui().panel, characters, groups);
        QStringList drawn;
        for (int i = 0; i < expected.size(); ++i) {
            tab->new_character();
            play_to_the_end();
            drawn << revealed_item();
        }
        QCOMPARE(drawn, expected);
    }

    void empty_selection_changes_nothing()
    {
        select_only(*ui().panel, {"E"});
        tab->new_character();
        play_to_the_end();
        tab->show_answer();
        select_only(*ui().panel, {});
        tab->new_character();
        QCOMPARE(tab->sound_playing(), quint32(0));
        QCOMPARE(revealed_item(), QStringLiteral("E"));
        QCOMPARE(ui().char_label->text(), QStringLiteral("E"));
        // The current item is still replayed though no longer selected.
        tab->replay_current();
        QVERIFY(tab->sound_playing() != 0);
    }

    // Settings are read at each playback; an item lasts to the end of the
    // silence after its last character, on the sample clock.
    void playback_follows_the_operator_settings()
    {
        select_only(*ui().panel, {"E"});
        fixture->set_wpm(12);
        fixture->change_settings([](KeyingSettings& set) { set.frequency = 500; });
        fixture->change_settings([](KeyingSettings& set) { set.volume = 0; });
        double ended_at = 0;
        connect(&fixture->rig.engine, &KeyingEngine::sound_finished, this,
                [&ended_at](quint32, double time) { ended_at = time; });
        const double before = fixture->clock.now();
        tab->new_character();
        play_to_the_end();
        // E at 12 WPM: 6 units of 0.1 s, to the block that holds its end.
        QVERIFY2(ended_at - before >= 0.6 &&
                     ended_at - before < 0.6 + 2.0 * KeyingRig::BLOCK / 44100,
                 qPrintable(QString::number(ended_at - before)));
        QVERIFY(fixture->rig.sounds().empty()); // volume 0: silence

        fixture->change_settings([](KeyingSettings& set) { set.volume = 100; });
        fixture->set_wpm(20);
        tab->replay_current();
        play_to_the_end();
        const auto sounds = fixture->rig.sounds();
        QCOMPARE(sounds.size(), std::size_t(1));
        // A 20 WPM dot is 2,646 samples; its first sample is a zero crossing.
        QVERIFY(std::abs(sounds[0].length - 2645) <= 1);
        const auto peak = *std::max_element(fixture->rig.stream.begin(), fixture->rig.stream.end());
        QVERIFY(peak > 32000);
    }

    void buttons_act_at_once()
    {
        make_clips({"E"});
        select_only(*ui().panel, {"E"});
        QTest::mouseClick(ui().new_button, Qt::LeftButton);
        QCOMPARE(draws, 1);
        const quint32 first = tab->sound_playing();
        QVERIFY(first != 0);
        play_to_the_end();
        QTest::mouseClick(ui().replay_button, Qt::LeftButton);
        QVERIFY(tab->sound_playing() != 0 && tab->sound_playing() != first);
        play_to_the_end();
        QTest::mouseClick(ui().show_button, Qt::LeftButton);
        QCOMPARE(ui().char_label->text(), QStringLiteral("E"));
        QVERIFY(timers->pending.empty());
    }

    void profile_is_saved_under_its_own_key()
    {
        select_only(*ui().panel, {"B"}, {"QTH"});
        QTest::mouseClick(ui().save_button, Qt::LeftButton);
        QSettings store(QStringLiteral("Varnholt"), QStringLiteral("Quorvel"));
        QCOMPARE(store.value(QStringLiteral("auditivo_chars")).toStringList(),
                 (QStringList{"B", "QTH"}));
        TreinoAuditivoTab again(fixture->context, fixture->training, nullptr, seams());
        QCOMPARE(TrainerControls(again).panel->get_selected_characters(),
                 (QStringList{"B", "QTH"}));
    }
};

QTEST_MAIN(TreinoAuditivoTabTest)
#include "treino_auditivo_tab_test.moc"
