// SPDX-License-Identifier: GPL-3.0-or-later
// JogoTab ("jogo": game): the keying game tab.
#include "training/jogo_tab.h"

#include "audio/audio_output.h"
#include "common/clock.h"
#include "common/language_manager.h"
#include "keying/engine/keying_engine.h"
#include "keying/engine/operator_settings.h"
#include "keying/reading/character_stream.h"
#include "training/character_selection_panel.h"
#include "training/clip_player.h"
#include "training/conditions_chooser.h"
#include "training/conditions_settings.h"
#include "training/exercise_sound.h"
#include "training/item_draw.h"
#include "training/morse_player.h"
#include "training/training_settings.h"
#include "ui/theme.h"

#include <QDial>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Joins the game's rules to widgets, sounds and timers in one repeating round. A question is drawn
// by the rules, shown and played; the end of its sound opens the input; completed characters go to
// the rules, and a verdict updates the score and starts the pause before the next question. The
// playing sound's number and the question's generation tie a playback to its question, so they
// change together with each new item. In each round the rules move on first and the old sound and
// timers are stopped afterwards, before the new item plays.
const QString HIT_VERDICT = QStringLiteral("Correto | ");
const QString MISS_VERDICT = QStringLiteral("Erro | recebido: ");

// The dial counts tenths of a second: its default of 10 reads "1.0 s" and waits 10 x 100 = 1000
// ms, its end at 50 waits 5000 ms.
constexpr int DELAY_MIN = 0, DELAY_MAX = 50, DELAY_DEFAULT = 10;
constexpr int DELAY_STEP_MS = 100;

// The feedback tones keep their own levels, whatever the operator's settings:
// a hit is deliberately silent (volume 0), a miss a low buzz.
constexpr double SUCCESS_SECONDS = 0.08, ERROR_SECONDS = 0.2;
constexpr int SUCCESS_HZ = 900, ERROR_HZ = 250;
constexpr double SUCCESS_VOLUME = 0.0, ERROR_VOLUME = 0.35;
} // namespace

JogoTab::JogoTab(const TabContext& context, TrainingSettings& training_settings, QWidget* parent,
                 ExerciseSeams extra)
    : QWidget(parent), platform(context.platform), keying(context.keying),
      characters(context.characters), operator_settings(context.operator_settings),
      lang(context.lang), settings(training_settings),
      game_rules(context.keying.clock(), context.platform.wall,
                 extra.random_index ? std::move(extra.random_index) : ItemDraw::system_random())
{
    // The widgets come first, since the calls below need the panel. The saved profile and course
    // are loaded before lesson_changed is connected, so restoring them does not run
    // on_lesson_changed.
    build_ui();
    panel->load_profile();
    panel->load_course();
    connect(panel, &CharacterSelectionPanel::lesson_changed, this, &JogoTab::on_lesson_changed);

    // Characters keyed with the decoder's keyer, on this tab or the decoder's.
    connect(&characters, &CharacterStream::character_completed, this,
            [this](const QString& code, double, KeyingEngine::Route keyer) {
                // Characters from another keyer share this signal and must not count as answers.
                if (keyer == KeyingEngine::Route::Decoder)
                    take_character(code);
            });

    // Single shot, so one verdict brings one question; the next pause is started by the next
    // verdict.
    next_question_timer = new QTimer(this);
    next_question_timer->setObjectName(QStringLiteral("gameNextQuestion"));
    next_question_timer->setSingleShot(true);
    connect(next_question_timer, &QTimer::timeout, this, &JogoTab::next_question);

    // The item's sound ends on the sample clock: the input opens then.
    connect(&keying, &KeyingEngine::sound_finished, this, [this](quint32 sound, double) {
        // Zero means that no item is playing, so it must not match an idle playing_sound. The
        // number is cleared before the release, because opening the input can judge a waiting
        // character at once.
        if (sound != 0 && sound == playing_sound) {
            playing_sound = 0;
            release_input(playing_generation);
        }
    });
    clip_watch = new QTimer(this);
    clip_watch->setObjectName(QStringLiteral("gameClipWatch"));
    clip_watch->setInterval(ClipPlayer::POLL_MS);
    connect(clip_watch, &QTimer::timeout, this, &JogoTab::check_clip_end);
}

// A sound still playing stops with its question's tab.
JogoTab::~JogoTab()
{
    keying.stop_sound(playing_sound);
}

// --- layout -------------------------------------------------------------

void JogoTab::build_ui()
{
    auto* row = new QHBoxLayout(this);
    row->addWidget(build_centre_box(), 3);
    panel =
        new CharacterSelectionPanel(lang, settings, QStringLiteral("settings"),
                                    QStringLiteral("jogo_chars"), QStringLiteral("jogo_adaptive"));
    // The controls are stacked in the order added, and the column is closed after the last of
    // them.
    panel->add_control(build_mode_box());
    panel->add_control(build_delay_box());
    save_button = new QPushButton(lang.get(QStringLiteral("save_profile")));
    save_button->setObjectName(QStringLiteral("gameSaveProfile"));
    connect(save_button, &QPushButton::clicked, panel, &CharacterSelectionPanel::save_profile);
    panel->add_control(save_button);
    panel->close_column();
    row->addWidget(panel, 1);
    setStyleSheet(Theme::exercise_style_sheet());
}

QGroupBox* JogoTab::build_centre_box()
{
    auto* box = new QGroupBox(lang.get(QStringLiteral("morse_game")));
    auto* column = new QVBoxLayout(box);
    char_label = new QLabel(QStringLiteral("***"));
    char_label->setAlignment(Qt::AlignCenter);
    char_label->setObjectName(QStringLiteral("bigChar"));
    result_label = new QLabel(lang.get(QStringLiteral("waiting_start")));
    result_label->setAlignment(Qt::AlignCenter);
    result_label->setObjectName(QStringLiteral("gameResult"));
    start_button = new QPushButton(QStringLiteral("START"));
    start_button->setObjectName(QStringLiteral("gameStart"));
    connect(start_button, &QPushButton::clicked, this, &JogoTab::start_game);
    column->addWidget(char_label);
    column->addWidget(build_statistics_box(), 3);
    column->addWidget(result_label, 1);
    // Made without a text, as the lesson number it offers is known only when a verdict brings the
    // offer; show_verdict fills it in and shows it.
    next_lesson_button = new QPushButton;
    next_lesson_button->setObjectName(QStringLiteral("nextLesson"));
    next_lesson_button->hide();
    connect(next_lesson_button, &QPushButton::clicked, this, &JogoTab::accept_next_lesson);
    column->addWidget(next_lesson_button);
    // In sight of the item, not down the selection's scrolling column.
    column->addWidget(new ConditionsChooser(settings, lang));
    column->addWidget(start_button);
    return box;
}

QGroupBox* JogoTab::build_statistics_box()
{
    auto* box = new QGroupBox(lang.get(QStringLiteral("statistics")));
    auto* grid = new QGridLayout(box);
    score_label = add_stat_row(grid, 0, lang.get(QStringLiteral("score")));
    score_label->setObjectName(QStringLiteral("gameScore"));
    hit_label = add_stat_row(grid, 1, lang.get(QStringLiteral("hits")));
    hit_label->setObjectName(QStringLiteral("gameHits"));
    error_label = add_stat_row(grid, 2, lang.get(QStringLiteral("errors")));
    error_label->setObjectName(QStringLiteral("gameErrors"));
    percent_label = add_stat_row(grid, 3, QStringLiteral("%"));
    percent_label->setObjectName(QStringLiteral("gamePercent"));
    // Replaces the "0" of the other rows with what percent_text gives before anything is judged.
    percent_label->setText(QStringLiteral("0%"));
    streak_label = add_stat_row(grid, 4, lang.get(QStringLiteral("streak")));
    streak_label->setObjectName(QStringLiteral("gameStreak"));
    total_label = add_stat_row(grid, 5, lang.get(QStringLiteral("total")));
    total_label->setObjectName(QStringLiteral("gameTotal"));
    return box;
}

// Returns only the value's label, which update_stats rewrites later. The caption needs no pointer:
// the grid's box owns both labels.
QLabel* JogoTab::add_stat_row(QGridLayout* grid, int row, const QString& caption)
{
    auto* value = new QLabel(QStringLiteral("0"));
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

QGroupBox* JogoTab::build_mode_box()
{
    auto* box = new QGroupBox(lang.get(QStringLiteral("mode")));
    auto* column = new QVBoxLayout(box);
    audio_mode_btn = new QPushButton(lang.get(QStringLiteral("spoken_audio")));
    audio_mode_btn->setObjectName(QStringLiteral("gameSpoken"));
    audio_mode_btn->setCheckable(true);
    // Checked before the signals are connected, so the slots do not run here; the texts given
    // above already match the checked state.
    audio_mode_btn->setChecked(true);
    show_char_btn = new QPushButton(lang.get(QStringLiteral("show_upper")));
    show_char_btn->setObjectName(QStringLiteral("gameShowItem"));
    show_char_btn->setCheckable(true);
    show_char_btn->setChecked(true);
    connect(audio_mode_btn, &QPushButton::toggled, this, &JogoTab::toggle_audio_mode);
    connect(show_char_btn, &QPushButton::toggled, this, &JogoTab::toggle_show_char);
    column->addWidget(audio_mode_btn);
    column->addWidget(show_char_btn);
    return box;
}

QGroupBox* JogoTab::build_delay_box()
{
    auto* box = new QGroupBox(lang.get(QStringLiteral("next_delay")));
    auto* column = new QVBoxLayout(box);
    delay_dial = new QDial;
    delay_dial->setObjectName(QStringLiteral("gameDelay"));
    delay_dial->setRange(DELAY_MIN, DELAY_MAX);
    delay_dial->setValue(DELAY_DEFAULT);
    delay_label = new QLabel;
    delay_label->setObjectName(QStringLiteral("gameDelayText"));
    delay_label->setAlignment(Qt::AlignCenter);
    // Called by hand because the dial got its value before the connection below existed.
    update_delay_label(DELAY_DEFAULT);
    connect(delay_dial, &QDial::valueChanged, this, &JogoTab::update_delay_label);
    column->addWidget(delay_dial);
    column->addWidget(delay_label);
    return box;
}

// Changes the caption only. The mode is read when the next playback starts, so the item now
// playing goes on as it began.
void JogoTab::toggle_audio_mode(bool checked)
{
    audio_mode_btn->setText(
        lang.get(checked ? QStringLiteral("spoken_audio") : QStringLiteral("pure_cw")));
}

// The item already on the label stays as it is; present reads this button for the next question.
void JogoTab::toggle_show_char(bool checked)
{
    show_char_btn->setText(
        lang.get(checked ? QStringLiteral("show_upper") : QStringLiteral("hide_upper")));
}

void JogoTab::update_delay_label(int value)
{
    delay_label->setText(QString::number(value / 10.0, 'f', 1) + QStringLiteral(" s"));
}

// --- game ---------------------------------------------------------------

void JogoTab::set_shown(bool shown)
{
    // Leaving the tab does not change the route: whoever is shown next has to claim it.
    if (shown)
        keying.set_route(KeyingEngine::Route::Decoder);
}

void JogoTab::take_character(const QString& code)
{
    // No verdict means that the answer is still too short, the input is closed or the code was
    // dropped; the window then stays as it is.
    if (const auto verdict = game_rules.take_character(code, conditions()))
        show_verdict(*verdict);
}

void JogoTab::start_game()
{
    // The rules retire the old question before its sound is stopped, so a release arriving from it
    // no longer matches the generation.
    game_rules.start();
    stop_current_question();
    update_stats();
    result_label->setText(lang.get(QStringLiteral("game_started")));
    next_question();
}

// Whatever belongs to the question retired (its playback, the pause after
// its judgement) must not reach the next one.
void JogoTab::stop_current_question()
{
    keying.stop_sound(playing_sound);
    // With the number cleared, a late sound_finished for the stopped sound is passed over.
    playing_sound = 0;
    clip_watch->stop();
    next_question_timer->stop();
}

void JogoTab::next_question()
{
    // Before the first START there is no game to ask a question for.
    if (!game_rules.running())
        return;
    const QStringList selected = panel->get_selected_characters();
    // The draw needs at least one item. No timer is started here, so the round rests until
    // next_question is called again, as START does.
    if (selected.isEmpty()) {
        result_label->setText(lang.get(QStringLiteral("select_one_item")));
        return;
    }
    // Drawing also counts the question, which is why the statistics are refreshed after it and not
    // before.
    const QString item = game_rules.pose(selected, panel->adaptive());
    stop_current_question();
    update_stats();
    result_label->setText(lang.get(QStringLiteral("answer")));
    present(item);
    start_playback(item);
}

void JogoTab::present(const QString& item)
{
    // The same rule given to the item label itself whenever a question
    // starts or its input opens.
    char_label->setStyleSheet(Theme::big_character_style());
    // One star stands for each character, so the length of a hidden item can still be seen: "K"
    // becomes "*", a three-character item "***".
    char_label->setText(show_char_btn->isChecked() ? item : QString(item.size(), QLatin1Char('*')));
}

// The item plays on the keying engine's sample clock (or, spoken, on the
// music channel) while the window goes on; the input opens when it has been
// played, for this question's generation only.
void JogoTab::start_playback(const QString& item)
{
    // The release hands this copy back later. Reading the rules' current number at that moment
    // instead would let an old playback open a newer question.
    playing_generation = game_rules.generation();
    // A spoken item is heard as it was recorded.
    heard = HeardConditions{};
    if (audio_mode_btn->isChecked()) {
        ClipPlayer::play_recorded_audio(platform.audio, ClipPlayer::clip_folder(lang.language),
                                        item);
        // If no clip is running right after the call, as when the output is closed, there is no
        // end to watch for. The input must open now or the question could not be answered.
        if (clip_playing())
            clip_watch->start();
        else
            release_input(playing_generation);
        return;
    }
    playing_sound = ExerciseSound::play(keying, item, operator_settings.current(),
                                        settings.conditions(), heard);
    // No room for it: the input opens at once.
    if (playing_sound == 0)
        release_input(playing_generation);
}

bool JogoTab::clip_playing() const
{
    // The output is asked about its clip only when it is open; a closed one counts as finished, so
    // the watch does not wait on it for ever.
    return platform.audio.is_open() && platform.audio.clip_playing();
}

void JogoTab::check_clip_end()
{
    if (clip_playing())
        return;
    // Stopped before the release, so that one clip opens the input once and not again at each
    // poll.
    clip_watch->stop();
    release_input(playing_generation);
}

void JogoTab::release_input(int generation)
{
    // A playback of generation 4 ending when the rules are at 6 is refused here, and neither the
    // label nor the answer is touched.
    if (!game_rules.open_input(generation))
        return;
    char_label->setStyleSheet(Theme::big_character_style());
    // A character keyed while the item played has been waiting for this moment; for a
    // one-character item it can bring the verdict straight away.
    check_end_of_character();
}

void JogoTab::check_end_of_character()
{
    if (const auto verdict = game_rules.take_pending(conditions()))
        show_verdict(*verdict);
}

void JogoTab::validate_answer()
{
    // A partial or empty answer is judged as it stands: "C" for the item "CQ" is a miss. A second
    // call finds the input closed and does nothing.
    if (const auto verdict = game_rules.judge(conditions()))
        show_verdict(*verdict);
}

// The speed and the lesson as they are when the answer is judged.
KeyingGame::Conditions JogoTab::conditions() const
{
    // The values are matched by position, so their order must follow the fields of Conditions. The
    // last two describe the latest playback; start_playback resets them first, so a spoken item
    // does not inherit the noise of the Morse item before it.
    return {operator_settings.current().wpm, panel->lesson(), heard.preset, heard.snr_db};
}

void JogoTab::show_verdict(const KeyingGame::Verdict& verdict)
{
    // A later verdict without an offer does not hide the button; it stays until the lesson
    // changes.
    if (verdict.next_lesson_due) {
        next_lesson_button->setText(
            lang.get(QStringLiteral("koch_next_offer")).arg(panel->lesson() + 1));
        next_lesson_button->show();
    }
    if (verdict.correct) {
        result_label->setText(HIT_VERDICT + verdict.answer);
        play_success();
    } else {
        result_label->setText(MISS_VERDICT + verdict.answer);
        play_error();
    }
    update_stats();
    // The dial is read now, so turning it during the pause affects the next one. At 0 the next
    // question still comes through the event loop, after this call has returned.
    next_question_timer->start(delay_dial->value() * DELAY_STEP_MS);
}

void JogoTab::set_progress_store(ProgressStore& store)
{
    game_rules.set_progress_store(store);
}

void JogoTab::accept_next_lesson()
{
    // The button and the lesson's progress are not touched here: on_lesson_changed resets both,
    // whichever way the lesson was changed.
    panel->set_lesson(panel->lesson() + 1);
}

void JogoTab::on_lesson_changed(int)
{
    // Answers given in the former lesson must not count towards passing the new one.
    game_rules.restart_lesson();
    next_lesson_button->hide();
}

void JogoTab::play_success()
{
    // Played at the clock's present time, so the tone is not queued for later; the same holds for
    // the miss.
    keying.play_tone_at(MorsePlayer::single_tone(SUCCESS_SECONDS, SUCCESS_HZ, SUCCESS_VOLUME),
                        keying.clock().now());
}

void JogoTab::play_error()
{
    keying.play_tone_at(MorsePlayer::single_tone(ERROR_SECONDS, ERROR_HZ, ERROR_VOLUME),
                        keying.clock().now());
}

void JogoTab::update_stats()
{
    const KeyingGame::Score& score = game_rules.score();
    score_label->setText(QString::number(score.points));
    hit_label->setText(QString::number(score.hits));
    error_label->setText(QString::number(score.errors));
    // Worked out from judged answers, not from the total, which already includes the open
    // question: 1 hit and 1 error out of 3 asked show 50.0%.
    percent_label->setText(KeyingGame::percent_text(score.hits, score.errors));
    streak_label->setText(QString::number(score.streak));
    total_label->setText(QString::number(score.total));
}
