// SPDX-License-Identifier: GPL-3.0-or-later
// TreinoAuditivoTab ("treino auditivo": listening training): the listening trainer tab.
#include "training/treino_auditivo_tab.h"

#include "audio/audio_output.h"
#include "common/clock.h"
#include "common/language_manager.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/operator_settings.h"
#include "progress/progress_store.h"
#include "training/character_selection_panel.h"
#include "training/clip_player.h"
#include "training/conditions_chooser.h"
#include "training/conditions_settings.h"
#include "training/exercise_sound.h"
#include "training/item_draw.h"
#include "training/training_settings.h"
#include "ui/theme.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Stands in for the item until it is revealed, and before the first one is drawn.
const QString HIDDEN = QStringLiteral("***");
// Enough stored answers to fill every item's recent results.
constexpr int SEED_ANSWERS = 2000;
} // namespace

TreinoAuditivoTab::TreinoAuditivoTab(const TabContext& context, TrainingSettings& training_settings,
                                     QWidget* parent, ExerciseSeams extra)
    : QWidget(parent), platform(context.platform), keying(context.keying),
      operator_settings(context.operator_settings), lang(context.lang), settings(training_settings),
      seams(std::move(extra))
{
    // A random source handed in takes precedence; otherwise the system's is used. It has to be set
    // before the first draw.
    if (!seams.random_index)
        seams.random_index = ItemDraw::system_random();
    // Creates the panel that the two loads below work on.
    build_ui();
    panel->load_profile();
    panel->load_course();
    // Edges are ignored while another tab is on show. The engine's own time of the edge is passed
    // on, so a late delivery does not distort the gap between two presses.
    connect(&keying, &KeyingEngine::paddles_changed, this, [this](bool dot, bool dash, double at) {
        if (shown)
            update_input(dot ? 1 : 0, dash ? 1 : 0, at);
    });
    // The number must match the item's, so that the end of some other sound does not release the
    // waiting actions.
    connect(&keying, &KeyingEngine::sound_finished, this, [this](quint32 sound, double at) {
        if (sound != 0 && sound == playing_sound)
            playback_ended(at);
    });
}

TreinoAuditivoTab::~TreinoAuditivoTab()
{
    // An item still sounding is stopped along with the tab that asked for it.
    keying.stop_sound(playing_sound);
}

// --- layout -------------------------------------------------------------

void TreinoAuditivoTab::build_ui()
{
    auto* row = new QHBoxLayout(this);
    row->addWidget(build_training_box(), 3);
    panel = new CharacterSelectionPanel(lang, settings, QStringLiteral("selection"),
                                        QStringLiteral("auditivo_chars"),
                                        QStringLiteral("auditivo_adaptive"));
    // The buttons have to be in the panel's column before it is closed.
    add_panel_buttons();
    panel->close_column();
    row->addWidget(panel, 1);
    setStyleSheet(Theme::exercise_style_sheet());
}

QWidget* TreinoAuditivoTab::build_training_box()
{
    auto* box = new QGroupBox(lang.get(QStringLiteral("audio_training")));
    auto* column = new QVBoxLayout(box);
    char_label = new QLabel(HIDDEN);
    char_label->setAlignment(Qt::AlignCenter);
    char_label->setObjectName(QStringLiteral("bigChar"));
    status_label = new QLabel(lang.get(QStringLiteral("status_training")));
    status_label->setObjectName(QStringLiteral("trainerStatus"));
    status_label->setAlignment(Qt::AlignCenter);
    column->addStretch();
    column->addWidget(char_label);
    column->addWidget(status_label);
    column->addStretch();
    // In sight of the item, not down the selection's scrolling column.
    column->addWidget(new ConditionsChooser(settings, lang));
    return box;
}

void TreinoAuditivoTab::add_panel_buttons()
{
    save_button = new QPushButton(lang.get(QStringLiteral("save_profile")));
    replay_button = new QPushButton(QStringLiteral("Replay"));
    new_button = new QPushButton(lang.get(QStringLiteral("new_letter")));
    show_button = new QPushButton(lang.get(QStringLiteral("show")));
    save_button->setObjectName(QStringLiteral("trainerSaveProfile"));
    replay_button->setObjectName(QStringLiteral("trainerReplay"));
    new_button->setObjectName(QStringLiteral("trainerNew"));
    show_button->setObjectName(QStringLiteral("trainerShow"));
    for (QPushButton* button : {save_button, replay_button, new_button, show_button})
        panel->add_control(button);
    connect(save_button, &QPushButton::clicked, panel, &CharacterSelectionPanel::save_profile);
    // Buttons and paddle gestures call the same methods, so both are held back in the same way
    // while an item plays.
    connect(replay_button, &QPushButton::clicked, this, &TreinoAuditivoTab::replay_current);
    connect(new_button, &QPushButton::clicked, this, &TreinoAuditivoTab::new_character);
    connect(show_button, &QPushButton::clicked, this, &TreinoAuditivoTab::show_answer);
}

// --- gestures -----------------------------------------------------------

void TreinoAuditivoTab::set_shown(bool now_shown)
{
    shown = now_shown;
    // The route is set on arrival only; leaving the tab does not change it.
    if (shown)
        keying.set_route(KeyingEngine::Route::None);
    // Levels seen on another tab are no gesture here.
    paddle_gestures.forget_levels();
}

void TreinoAuditivoTab::update_input(int dot, int dash)
{
    update_input(dot, dash, platform.monotonic.now());
}

void TreinoAuditivoTab::update_input(int dot, int dash, double now)
{
    // A dot at 2.00 s starts a 120 ms wait. If the dash follows at 2.08 s, both press times are
    // cleared and the answer is revealed at once, so neither wait replays or moves on when it
    // ends.
    const PaddleGestures::Reaction reaction = paddle_gestures.update(dot != 0, dash != 0, now);
    constexpr int wait_ms = PaddleGestures::SINGLE_ACTION_DELAY_MS;
    if (reaction.wait_dot)
        schedule(wait_ms, [this] {
            // Asked when the wait ends, not when it starts, because the dash may have joined in
            // between.
            if (paddle_gestures.dot_wait_over())
                replay_current();
        });
    if (reaction.wait_dash)
        schedule(wait_ms, [this] {
            if (paddle_gestures.dash_wait_over())
                new_character();
        });
    if (reaction.reveal)
        show_answer();
}

void TreinoAuditivoTab::schedule(int ms, std::function<void()> action)
{
    // A timer handed in replaces Qt's. With Qt's, passing this as the context drops a pending
    // action when the tab is destroyed.
    if (seams.single_shot)
        seams.single_shot(ms, std::move(action));
    else
        QTimer::singleShot(ms, this, std::move(action));
}

// --- actions ------------------------------------------------------------

void TreinoAuditivoTab::new_character()
{
    // Checked before anything changes. A deferred call starts again from the top, so it uses the
    // selection as it stands when the playback ends.
    if (wait_for_playback([this] { new_character(); }))
        return;
    const QStringList selected = panel->get_selected_characters();
    // With nothing selected, the current item stays as it is and is not counted.
    if (selected.isEmpty())
        return;
    // Leaving an unrevealed item counts as a hit. This has to come before the draw, which replaces
    // current_char and takes its weights from the updated results.
    if (current_char && !answer_recorded)
        record_answer(true);
    // The weighted draw works from the error rates; only the plain draw is told which item came
    // last.
    if (panel->adaptive()) {
        current_char =
            ItemDraw::draw_weighted(selected, recent_results.error_rates(), seams.random_index);
    } else {
        const QStringList recent = last_char ? QStringList{*last_char} : QStringList{};
        current_char = ItemDraw::draw(selected, recent, seams.random_index);
    }
    last_char = current_char;
    answer_recorded = false;
    char_label->setText(HIDDEN);
    play(*current_char);
}

void TreinoAuditivoTab::replay_current()
{
    if (wait_for_playback([this] { replay_current(); }))
        return;
    // Before the first item there is nothing to replay. A replay leaves answer_recorded alone, so
    // hearing a revealed item again does not count it twice.
    if (current_char)
        play(*current_char);
}

void TreinoAuditivoTab::show_answer()
{
    if (wait_for_playback([this] { show_answer(); }))
        return;
    if (!current_char)
        return;
    char_label->setText(*current_char);
    // Revealing the same item again speaks it once more but adds no second miss.
    if (!answer_recorded)
        record_answer(false);
    ClipPlayer::play_recorded_audio(platform.audio, ClipPlayer::clip_folder(lang.language),
                                    *current_char);
}

// The item plays on the keying engine's sample clock; the window goes on.
// Its playback ends with the silence after its last character.
void TreinoAuditivoTab::play(const QString& item)
{
    playing_sound = ExerciseSound::play(keying, item, operator_settings.current(),
                                        settings.conditions(), heard);
    // Without a sound number no end signal will match, so the playback counts as over now and a
    // response time can still be measured.
    if (playing_sound == 0)
        played_at = keying.clock().now();
}

bool TreinoAuditivoTab::wait_for_playback(std::function<void()> action)
{
    // False tells the caller to carry on; true means its action has been queued and it must
    // return.
    if (playing_sound == 0)
        return false;
    waiting_actions.push_back(std::move(action));
    return true;
}

// What was asked meanwhile runs now, in order, until one of them plays again.
void TreinoAuditivoTab::playback_ended(double time)
{
    // Cleared before the loop, or each action would find an item still playing and queue itself
    // again.
    playing_sound = 0;
    played_at = time;
    // With two replays and a reveal waiting, the first replay starts a sound and ends the loop;
    // the other two stay queued until that sound is over.
    while (playing_sound == 0 && !waiting_actions.empty()) {
        // Taken off the queue before it runs, so if it starts a playback only the later actions
        // remain.
        const std::function<void()> action = std::move(waiting_actions.front());
        waiting_actions.pop_front();
        action();
    }
}

void TreinoAuditivoTab::set_progress_store(ProgressStore& store)
{
    progress = &store;
    // Stored answers go through the same add() as new ones, so the limit per item holds here too.
    for (const AnswerRecord& answer : store.latest(ProgressStore::TRAINER, SEED_ANSWERS))
        recent_results.add(answer.item, answer.correct);
}

// The response time is from the end of the latest playback of the item to
// the reveal; moving on has none.
void TreinoAuditivoTab::record_answer(bool correct)
{
    answer_recorded = true;
    // Done before the check for a store, so the weighted draw learns from answers even when none
    // are saved.
    recent_results.add(*current_char, correct);
    if (!progress)
        return;
    AnswerRecord record;
    // The wall clock counts seconds while Qt expects whole milliseconds; the time is kept in UTC.
    record.at =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(platform.wall.now() * 1000.0), Qt::UTC);
    record.exercise = ProgressStore::TRAINER;
    record.item = *current_char;
    record.correct = correct;
    // A playback that ended at 12.0 s and a reveal at 13.5 s give 1500 ms. A replay moves
    // played_at, so the time counts from the last hearing.
    if (!correct && played_at)
        record.response_ms =
            static_cast<int>(std::lround((keying.clock().now() - *played_at) * 1000));
    record.wpm = operator_settings.current().wpm;
    record.condition = heard.preset;
    record.snr_db = heard.snr_db;
    progress->record(record);
}
