// SPDX-License-Identifier: GPL-3.0-or-later
// JogoTab ("jogo": game): the keying game tab.
#include "training/jogo_tab.h"

#include "audio/audio_output.h"
#include "common/clock.h"
#include "common/language_manager.h"
#include "keying/keying_engine.h"
#include "progress/progress_store.h"
#include "training/character_selection_panel.h"
#include "training/clip_player.h"
#include "training/item_draw.h"
#include "training/koch_course.h"
#include "training/morse_player.h"
#include "training/training_morse.h"

#include <QDial>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace {
const QString STYLE_SHEET =
    QStringLiteral("QLabel#bigChar { font-size: 120px; font-weight: bold; color: #FFD166; }");
// The same rule given to the item label itself whenever a question starts or
// its input opens.
const QString BIG_CHAR_STYLE =
    QStringLiteral("font-size: 120px; font-weight: bold; color: #FFD166;");
const QString HIT_VERDICT = QStringLiteral("Correto | ");
const QString MISS_VERDICT = QStringLiteral("Erro | recebido: ");

constexpr int DELAY_MIN = 0, DELAY_MAX = 50, DELAY_DEFAULT = 10;
constexpr int DELAY_STEP_MS = 100;
// Enough stored answers to fill every item's recent results.
constexpr int SEED_ANSWERS = 2000;

// The feedback tones keep their own levels, whatever the operator's settings:
// a hit is deliberately silent (volume 0), a miss a low buzz.
constexpr double SUCCESS_SECONDS = 0.08, ERROR_SECONDS = 0.2;
constexpr int SUCCESS_HZ = 900, ERROR_HZ = 250;
constexpr double SUCCESS_VOLUME = 0.0, ERROR_VOLUME = 0.35;
} // namespace

JogoTab::JogoTab(const TabContext& context, QSettings& training_settings, QWidget* parent,
                 ExerciseSeams extra)
    : QWidget(parent), platform(context.platform), keying(context.keying), lang(context.lang),
      settings(training_settings), playbacks(extra.playback_time_scale), seams(std::move(extra))
{
    if (!seams.random_index)
        seams.random_index = ItemDraw::system_random();
    build_ui();
    panel->load_profile();
    panel->load_course();
    connect(panel, &CharacterSelectionPanel::lesson_changed, this, &JogoTab::on_lesson_changed);

    // Characters keyed with the decoder's keyer, on this tab or the decoder's.
    connect(&keying, &KeyingEngine::character_completed, this,
            [this](const QString& code, double, KeyingEngine::Keyer keyer) {
                if (keyer == KeyingEngine::Keyer::Decoder)
                    take_character(code);
            });

    next_question_timer = new QTimer(this);
    next_question_timer->setSingleShot(true);
    connect(next_question_timer, &QTimer::timeout, this, &JogoTab::next_question);
}

// The playbacks report to this tab: they end before it goes.
JogoTab::~JogoTab()
{
    playbacks.stop_and_join_all();
}

// --- layout -------------------------------------------------------------

void JogoTab::build_ui()
{
    auto* row = new QHBoxLayout(this);
    row->addWidget(build_centre_box(), 3);
    panel =
        new CharacterSelectionPanel(lang, settings, QStringLiteral("settings"),
                                    QStringLiteral("jogo_chars"), QStringLiteral("jogo_adaptive"));
    panel->add_control(build_mode_box());
    panel->add_control(build_delay_box());
    save_button = new QPushButton(lang.get(QStringLiteral("save_profile")));
    connect(save_button, &QPushButton::clicked, panel, &CharacterSelectionPanel::save_profile);
    panel->add_control(save_button);
    panel->close_column();
    row->addWidget(panel, 1);
    setStyleSheet(STYLE_SHEET);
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
    start_button = new QPushButton(QStringLiteral("START"));
    connect(start_button, &QPushButton::clicked, this, &JogoTab::start_game);
    column->addWidget(char_label);
    column->addWidget(build_statistics_box(), 3);
    column->addWidget(result_label, 1);
    next_lesson_button = new QPushButton;
    next_lesson_button->setObjectName(QStringLiteral("nextLesson"));
    next_lesson_button->hide();
    connect(next_lesson_button, &QPushButton::clicked, this, &JogoTab::accept_next_lesson);
    column->addWidget(next_lesson_button);
    column->addWidget(start_button);
    return box;
}

QGroupBox* JogoTab::build_statistics_box()
{
    auto* box = new QGroupBox(lang.get(QStringLiteral("statistics")));
    auto* grid = new QGridLayout(box);
    score_label = add_stat_row(grid, 0, lang.get(QStringLiteral("score")));
    hit_label = add_stat_row(grid, 1, lang.get(QStringLiteral("hits")));
    error_label = add_stat_row(grid, 2, lang.get(QStringLiteral("errors")));
    percent_label = add_stat_row(grid, 3, QStringLiteral("%"));
    percent_label->setText(QStringLiteral("0%"));
    streak_label = add_stat_row(grid, 4, lang.get(QStringLiteral("streak")));
    total_label = add_stat_row(grid, 5, lang.get(QStringLiteral("total")));
    return box;
}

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
    audio_mode_btn->setCheckable(true);
    audio_mode_btn->setChecked(true);
    show_char_btn = new QPushButton(lang.get(QStringLiteral("show_upper")));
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
    delay_dial->setRange(DELAY_MIN, DELAY_MAX);
    delay_dial->setValue(DELAY_DEFAULT);
    delay_label = new QLabel;
    delay_label->setAlignment(Qt::AlignCenter);
    update_delay_label(DELAY_DEFAULT);
    connect(delay_dial, &QDial::valueChanged, this, &JogoTab::update_delay_label);
    column->addWidget(delay_dial);
    column->addWidget(delay_label);
    return box;
}

void JogoTab::toggle_audio_mode(bool checked)
{
    audio_mode_btn->setText(
        lang.get(checked ? QStringLiteral("spoken_audio") : QStringLiteral("pure_cw")));
}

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
    if (shown)
        keying.use_keyer(KeyingEngine::Keyer::Decoder);
}

void JogoTab::take_character(const QString& code)
{
    pending_code = code;
    check_end_of_character();
}

void JogoTab::start_game()
{
    retire_current_question();
    game_running = true;
    reset_stats();
    result_label->setText(lang.get(QStringLiteral("game_started")));
    next_question();
}

// Whatever belongs to the question now on (its playback, its release, the
// pause after its judgement) must not reach the next one.
void JogoTab::retire_current_question()
{
    ++question_generation;
    playbacks.stop_all();
    next_question_timer->stop();
}

void JogoTab::reset_stats()
{
    stats_total = stats_hits = stats_errors = stats_streak = stats_score = 0;
    user_input_text.clear();
    waiting_input = false;
    last_chars.clear();
    update_stats();
}

void JogoTab::next_question()
{
    if (!game_running)
        return;
    const QStringList selected = panel->get_selected_characters();
    if (selected.isEmpty()) {
        result_label->setText(lang.get(QStringLiteral("select_one_item")));
        return;
    }
    retire_current_question();
    const QString item = draw_item(selected);
    current_char = item;
    last_chars << item;
    if (last_chars.size() > RECENT_LIMIT)
        last_chars.removeFirst();

    // Characters completed before the question was posed are not its answer.
    pending_code.reset();
    user_input_text.clear();
    waiting_input = false;
    release_time.reset();

    ++stats_total;
    update_stats();
    result_label->setText(lang.get(QStringLiteral("answer")));
    present(item);
    start_playback(item);
}

QString JogoTab::draw_item(const QStringList& selected) const
{
    if (!panel->adaptive())
        return ItemDraw::draw(selected, last_chars, seams.random_index);
    return ItemDraw::draw_weighted(selected, recent_results.error_rates(), seams.random_index);
}

void JogoTab::present(const QString& item)
{
    char_label->setStyleSheet(BIG_CHAR_STYLE);
    char_label->setText(show_char_btn->isChecked() ? item : QString(item.size(), QLatin1Char('*')));
}

// Everything the playback needs is read here, on the GUI thread. The input
// release is made here too, tagged with this question's generation; the
// playback thread only hands it back when the item has been played.
void JogoTab::start_playback(const QString& item)
{
    AudioOutput& audio = platform.audio;
    const int generation = question_generation;
    auto release = [this, generation] { release_input(generation); };
    if (audio_mode_btn->isChecked()) {
        const QString folder = ClipPlayer::clip_folder(lang.language);
        playbacks.start([item, folder, &audio](
                            Sleeper& sleeper) { play_recorded_item(item, folder, audio, sleeper); },
                        release);
        return;
    }
    PlaybackSettings playback;
    const KeyingSettings& operator_settings = keying.settings();
    playback.unit = operator_settings.unit_seconds();
    playback.frequency = operator_settings.frequency;
    playback.volume = operator_settings.volume / 100.0;
    playback.spacing =
        FarnsworthSpacing::from_speeds(operator_settings.wpm, operator_settings.effective_wpm);
    playbacks.start([item, playback,
                     &audio](Sleeper& sleeper) { play_morse_item(item, playback, audio, sleeper); },
                    release);
}

// The playback bodies run on a playback thread and touch nothing of the tab;
// the release follows when they return (see start_playback).
void JogoTab::play_morse_item(const QString& item, const PlaybackSettings& playback,
                              AudioOutput& audio, Sleeper& sleeper)
{
    MorsePlayer::play_morse(item, playback, audio, sleeper);
}

void JogoTab::play_recorded_item(const QString& item, const QString& folder, AudioOutput& audio,
                                 Sleeper& sleeper)
{
    ClipPlayer::play_recorded_audio(audio, folder, item);
    ClipPlayer::wait_for_clip_end(audio, sleeper);
}

void JogoTab::release_input(int generation)
{
    if (generation != question_generation)
        return;
    waiting_input = true;
    release_time = keying.clock().now();
    char_label->setStyleSheet(BIG_CHAR_STYLE);
    check_end_of_character();
}

void JogoTab::check_end_of_character()
{
    if (!game_running || !waiting_input)
        return;
    if (!pending_code)
        return;
    const QString code = *pending_code;
    pending_code.reset();
    if (code.isEmpty())
        return;
    const auto character = training_morse::character_for(code);
    if (!character)
        return; // not a code of the training table: dropped, input stays open
    user_input_text += *character;
    if (current_char && user_input_text.size() >= current_char->size())
        validate_answer();
}

void JogoTab::validate_answer()
{
    if (!waiting_input)
        return;
    waiting_input = false;
    const QString answer = user_input_text.toUpper();
    const bool correct = current_char && current_char->toUpper() == answer;
    if (current_char)
        record_answer(*current_char, answer, correct);
    if (correct) {
        ++stats_hits;
        ++stats_streak;
        ++stats_score;
        result_label->setText(HIT_VERDICT + answer);
        play_success();
    } else {
        ++stats_errors;
        stats_streak = 0;
        result_label->setText(MISS_VERDICT + answer);
        play_error();
    }
    update_stats();
    next_question_timer->start(delay_dial->value() * DELAY_STEP_MS);
}

void JogoTab::set_progress_store(ProgressStore& store)
{
    progress = &store;
    for (const AnswerRecord& answer : store.latest(ProgressStore::GAME, SEED_ANSWERS))
        recent_results.add(answer.item, answer.correct);
}

// The answer's last element is taken to end when the keying engine's news of
// its character reaches this thread, a few milliseconds after the keyer
// completed it.
void JogoTab::record_answer(const QString& item, const QString& answer, bool correct)
{
    recent_results.add(item, correct);
    if (progress) {
        AnswerRecord record;
        record.at = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(platform.wall.now() * 1000.0), Qt::UTC);
        record.exercise = ProgressStore::GAME;
        record.item = item;
        record.answer = answer;
        record.correct = correct;
        if (release_time)
            record.response_ms =
                static_cast<int>(std::lround((keying.clock().now() - *release_time) * 1000));
        record.wpm = keying.settings().wpm;
        progress->record(record);
    }
    if (panel->lesson() == KochCourse::OFF)
        return;
    lesson_progress.record(correct);
    if (lesson_progress.passed() && panel->lesson() < KochCourse::LAST_LESSON) {
        next_lesson_button->setText(
            lang.get(QStringLiteral("koch_next_offer")).arg(panel->lesson() + 1));
        next_lesson_button->show();
    }
}

void JogoTab::accept_next_lesson()
{
    panel->set_lesson(panel->lesson() + 1);
}

void JogoTab::on_lesson_changed(int)
{
    lesson_progress.reset();
    next_lesson_button->hide();
}

void JogoTab::play_success()
{
    MorsePlayer::play_single_tone(platform.audio, SUCCESS_SECONDS, SUCCESS_HZ, SUCCESS_VOLUME);
}

void JogoTab::play_error()
{
    MorsePlayer::play_single_tone(platform.audio, ERROR_SECONDS, ERROR_HZ, ERROR_VOLUME);
}

void JogoTab::update_stats()
{
    score_label->setText(QString::number(stats_score));
    hit_label->setText(QString::number(stats_hits));
    error_label->setText(QString::number(stats_errors));
    percent_label->setText(percent_text(stats_hits, stats_errors));
    streak_label->setText(QString::number(stats_streak));
    total_label->setText(QString::number(stats_total));
}

QString JogoTab::percent_text(int hits, int errors)
{
    const int judged = hits + errors;
    if (judged <= 0)
        return QStringLiteral("0%");
    const double percent = static_cast<double>(hits) / judged * 100;
    // QString::number rounds a tie away from zero (6.25 -> "6.3"); to_chars
    // rounds the exact binary value, a tie to even, and ignores the locale.
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, percent, std::chars_format::fixed, 1);
    return QString::fromLatin1(digits, static_cast<int>(end.ptr - digits)) + QStringLiteral("%");
}
