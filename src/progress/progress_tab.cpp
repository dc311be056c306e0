// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/progress_tab.h"

#include "common/clock.h"
#include "common/language_manager.h"
#include "progress/progress_statistics.h"
#include "progress/progress_store.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <iterator>

namespace {

// Shows the stored answers as two charts and five tables for one exercise or for all of them. Each
// refresh reads the store once, oldest answer first, and passes that same list to the fill
// methods, which have ProgressStatistics group it and then replace what their chart or table
// showed before. The widgets are built once in the constructor and stay empty until the tab is
// first shown. Charts are made anew on each refresh, while tables are kept and resized, so a row
// count must be set before its cells are written.
QString percent(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral("%");
}

// A missing time gives a dash rather than 0 ms, which would read as a measured response.
QString milliseconds(const std::optional<int>& value)
{
    return value ? QString::number(*value) + QStringLiteral(" ms") : QStringLiteral("-");
}

// The SNR buckets' names are numbers; only "no noise" is words.
QString snr_bucket_name(ProgressStatistics::SnrBucket bucket, const LanguageManager& lang)
{
    using Bucket = ProgressStatistics::SnrBucket;
    // There is no default case: NoNoise leaves the switch for the translated text below, and so
    // would a bucket added to the enum without a case of its own here.
    switch (bucket) {
    case Bucket::AtMost0:
        return QStringLiteral("\u2264 0 dB");
    case Bucket::From1To5:
        return QStringLiteral("1\u20135 dB");
    case Bucket::From6To10:
        return QStringLiteral("6\u201310 dB");
    case Bucket::From11To20:
        return QStringLiteral("11\u201320 dB");
    case Bucket::Above20:
        return QStringLiteral("> 20 dB");
    case Bucket::NoNoise:
        break;
    }
    return lang.get(QStringLiteral("progress_no_noise"));
}

// Row must already exist, since the table places items only inside its current row count; callers
// therefore call setRowCount first. The table owns the new items and deletes those they replace.
void set_row(QTableWidget* table, int row, const QStringList& cells)
{
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

// Both charts plot a percentage against their own x axis; the view takes the
// new chart and the one it showed before is freed.
void show_percent_chart(QChartView* view, QChart* chart, QAbstractSeries* series, QAbstractAxis* x)
{
    // The series must already belong to the chart when this helper is called, and both axes must
    // be added to the chart before the series is attached to them. The fixed range of 0 to 100
    // keeps charts comparable between refreshes instead of scaling to the data.
    auto* y = new QValueAxis;
    y->setRange(0, 100);
    // The label format is printf style, so the doubled sign prints a single percent sign: 50
    // becomes "50%".
    y->setLabelFormat(QStringLiteral("%d%%"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // setChart gives the view ownership of the new chart but releases the old one to the caller.
    // It is deleted only after the swap, so the view never points at a freed chart; its series and
    // axes go with it.
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

} // namespace

// The language manager, store and clock are kept as references, so all three must outlive the tab.
// No answers are read here; that waits for showEvent.
ProgressTab::ProgressTab(LanguageManager& language, ProgressStore& answers, const Clock& clock,
                         QWidget* parent)
    : QWidget(parent), lang(language), store(answers), wall(clock)
{
    build_ui();
}

void ProgressTab::build_ui()
{
    // Widgets and inner layouts are created without a parent. Adding them to this layout tree
    // gives them one, either the tab or a group box, which then deletes them.
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    exercise_combo = new QComboBox;
    exercise_combo->setObjectName(QStringLiteral("progressExercise"));
    // Each entry carries the exercise filter as its data, and refresh passes it straight to the
    // store. The empty text here selects every exercise; the visible names are translated and play
    // no part in the query.
    exercise_combo->addItem(lang.get(QStringLiteral("progress_all")), QString());
    exercise_combo->addItem(lang.get(QStringLiteral("progress_game")), ProgressStore::GAME);
    exercise_combo->addItem(lang.get(QStringLiteral("progress_trainer")), ProgressStore::TRAINER);
    notice_label = new QLabel;
    notice_label->setObjectName(QStringLiteral("progressNotice"));
    top->addWidget(new QLabel(lang.get(QStringLiteral("progress_exercise"))));
    top->addWidget(exercise_combo);
    top->addWidget(notice_label, 1);
    root->addLayout(top);

    items_chart = new QChartView;
    daily_chart = new QChartView;
    items_chart->setObjectName(QStringLiteral("progressItemsChart"));
    daily_chart->setObjectName(QStringLiteral("progressDailyChart"));
    for (QChartView* view : {items_chart, daily_chart}) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(260);
    }
    auto* charts = new QHBoxLayout;
    charts->addWidget(items_chart, 3);
    charts->addWidget(daily_chart, 2);
    root->addLayout(charts, 3);

    items_table = make_table({"progress_item", "progress_accuracy_7d", "progress_accuracy_all",
                              "progress_median_7d", "progress_median_all", "progress_answers"});
    items_table->setObjectName(QStringLiteral("progressItems"));
    confusions_table = make_table({"progress_item", "progress_keyed_instead", "progress_times"});
    sessions_table = make_table(
        {"progress_session_start", "progress_exercise", "progress_answers", "progress_accuracy"});
    confusions_table->setObjectName(QStringLiteral("progressConfusions"));
    sessions_table->setObjectName(QStringLiteral("progressSessions"));
    conditions_table = make_table({"progress_condition", "progress_answers", "progress_accuracy"});
    snr_table = make_table({"progress_snr", "progress_answers", "progress_accuracy"});
    conditions_table->setObjectName(QStringLiteral("progressConditions"));
    snr_table->setObjectName(QStringLiteral("progressSnr"));
    // The figures take what they need and the names the rest, rather than
    // scroll in the box.
    for (QTableWidget* table : {conditions_table, snr_table}) {
        // These settings override what make_table has just chosen, so they must come after it:
        // column 0 now takes the spare width and the last column gives it up.
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        table->horizontalHeader()->setStretchLastSection(false);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    auto* tables = new QHBoxLayout;
    // Each entry pairs a title key with the tables stacked in that box, from left to right. The
    // tables must exist by now, because their pointers are copied into the list.
    const QList<std::pair<QString, QList<QTableWidget*>>> boxes = {
        {QStringLiteral("progress_per_item"), {items_table}},
        {QStringLiteral("progress_confusions"), {confusions_table}},
        {QStringLiteral("progress_sessions"), {sessions_table}},
        {QStringLiteral("progress_by_conditions"), {conditions_table, snr_table}}};
    for (const auto& [title, box_tables] : boxes) {
        auto* box = new QGroupBox(lang.get(title));
        auto* layout = new QVBoxLayout(box);
        for (QTableWidget* table : box_tables)
            layout->addWidget(table);
        // The per-item table and the two of the conditions have the most columns.
        const bool wide = box_tables.front() == items_table || box_tables.size() > 1;
        // The stretch factors come out as 3, 2, 2 and 3 for the four boxes.
        tables->addWidget(box, wide ? 3 : 2);
    }
    root->addLayout(tables, 2);

    // Connected last on purpose: adding the first entry to an empty combo box changes its index
    // from -1 to 0, which would otherwise run refresh before the charts and tables exist.
    connect(exercise_combo, &QComboBox::currentIndexChanged, this, &ProgressTab::refresh);
}

// Builds a read-only table with no rows and one column per key, each key translated for its
// header. The caller places it in a layout, which gives it its owner.
QTableWidget* ProgressTab::make_table(const QStringList& header_keys)
{
    auto* table = new QTableWidget(0, static_cast<int>(header_keys.size()));
    QStringList headers;
    for (const QString& key : header_keys)
        headers << lang.get(key);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setStyleSheet(QStringLiteral(
        "QTableWidget { background-color: #0B0F13; gridline-color: #2F3B45; }"
        "QHeaderView::section { background-color: #1B222A; color: #D8D8D8; border: none; }"));
    return table;
}

// Answers recorded while another tab was in front appear here, because showing the tab reads the
// store again.
void ProgressTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void ProgressTab::refresh()
{
    notice_label->setText(store.available() ? QString()
                                            : lang.get(QStringLiteral("progress_unavailable")));
    // The invalid QDateTime means no lower bound, so the whole history is fetched and fill_items
    // cuts out the recent part itself. An unusable store returns an empty list, which clears the
    // tables and leaves the charts without data.
    const auto answers = store.answers(QDateTime(), exercise_combo->currentData().toString());
    fill_items(answers);
    fill_daily(answers);
    fill_confusions(answers);
    fill_sessions(answers);
    fill_conditions(answers);
}

void ProgressTab::style_chart(QChart* chart)
{
    // Setting a theme overwrites earlier colours, so the background brush has to follow it.
    chart->setTheme(QChart::ChartThemeDark);
    chart->setBackgroundBrush(QColor(0x17, 0x1D, 0x23));
    chart->legend()->setAlignment(Qt::AlignBottom);
}

void ProgressTab::fill_items(const std::vector<AnswerRecord>& answers)
{
    // The clock's seconds are turned into milliseconds, so 1000.5 becomes 1000500. Counting back
    // in UTC makes the window exactly 7 times 24 hours, untouched by daylight saving changes; it
    // starts at this time of day, not at midnight.
    const QDateTime since =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(wall.now() * 1000.0), Qt::UTC)
            .addDays(-RECENT_DAYS);
    std::vector<AnswerRecord> latest;
    std::copy_if(answers.begin(), answers.end(), std::back_inserter(latest),
                 [&since](const AnswerRecord& answer) { return answer.at >= since; });
    // The rows follow the all-time list. The recent answers are a subset of it, so an item in week
    // is also in all, while the reverse need not hold.
    const auto all = ProgressStatistics::per_item(answers);
    const auto week = ProgressStatistics::per_item(latest);
    auto* recent_set = new QBarSet(lang.get(QStringLiteral("progress_last_7_days")));
    auto* all_set = new QBarSet(lang.get(QStringLiteral("progress_all_time")));
    QStringList categories;
    items_table->setRowCount(static_cast<int>(all.size()));
    for (std::size_t row = 0; row < all.size(); ++row) {
        const ProgressStatistics::ItemStats& item = all[row];
        const auto recent = std::find_if(week.begin(), week.end(), [&item](const auto& stats) {
            return stats.item == item.item;
        });
        // An item not answered in the window gets a bar of height 0, but a dash in the table,
        // where 0.0% would mean that every recent answer was wrong.
        const bool has_recent = recent != week.end();
        // The category and both bar values are appended in the same pass because the chart matches
        // them by position; skipping one would shift the later bars onto the wrong item.
        categories << item.item;
        *recent_set << (has_recent ? recent->accuracy() : 0.0);
        *all_set << item.accuracy();
        set_row(items_table, static_cast<int>(row),
                {item.item, has_recent ? percent(recent->accuracy()) : QStringLiteral("-"),
                 percent(item.accuracy()),
                 milliseconds(has_recent ? recent->median_ms : std::nullopt),
                 milliseconds(item.median_ms), QString::number(item.answers)});
    }
    // Ownership passes along the chain: the series takes the bar sets, the chart takes the series,
    // and the view takes the chart.
    auto* series = new QBarSeries;
    series->append(recent_set);
    series->append(all_set);
    auto* chart = new QChart;
    style_chart(chart);
    chart->setTitle(lang.get(QStringLiteral("progress_accuracy_per_item")));
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    show_percent_chart(items_chart, chart, series, x);
}

void ProgressTab::fill_daily(const std::vector<AnswerRecord>& answers)
{
    const auto days = ProgressStatistics::daily(answers);
    auto* series = new QLineSeries;
    series->setName(lang.get(QStringLiteral("progress_daily_accuracy")));
    series->setPointsVisible(true);
    // The date axis measures in milliseconds since the epoch, so each day is plotted at its local
    // midnight, the same convention as the range set below.
    for (const ProgressStatistics::DayAccuracy& day : days)
        series->append(static_cast<double>(day.day.startOfDay().toMSecsSinceEpoch()),
                       day.accuracy());
    auto* chart = new QChart;
    style_chart(chart);
    chart->setTitle(lang.get(QStringLiteral("progress_daily_accuracy")));
    chart->addSeries(series);
    auto* x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("dd/MM"));
    // A single day still needs a span to draw on.
    const QDate first = days.empty() ? QDate::currentDate() : days.front().day;
    const QDate last = days.empty() ? first : days.back().day;
    // One day is added on each side: a single day, 10 May, gives a range from 9 to 11 May. With no
    // answers the range is built around today.
    x->setRange(first.addDays(-1).startOfDay(), last.addDays(1).startOfDay());
    // For days in a row this gives one tick per day, padding included: 1 day has 3 ticks and 5
    // days have 7. From 6 days on it stays at 8, so the labels do not crowd.
    x->setTickCount(std::min<int>(static_cast<int>(days.size()) + 2, 8));
    show_percent_chart(daily_chart, chart, series, x);
}

void ProgressTab::fill_confusions(const std::vector<AnswerRecord>& answers)
{
    const auto confusions = ProgressStatistics::confusions(answers);
    // Resizing first makes room for the new rows and drops any left over from a longer list, for
    // instance after switching exercise.
    confusions_table->setRowCount(static_cast<int>(confusions.size()));
    for (std::size_t row = 0; row < confusions.size(); ++row) {
        const auto& confusion = confusions[row];
        set_row(confusions_table, static_cast<int>(row),
                {confusion.item, confusion.keyed, QString::number(confusion.count)});
    }
}

void ProgressTab::fill_sessions(const std::vector<AnswerRecord>& answers)
{
    const auto sessions = ProgressStatistics::sessions(answers);
    sessions_table->setRowCount(static_cast<int>(sessions.size()));
    for (std::size_t row = 0; row < sessions.size(); ++row) {
        const auto& session = sessions[row];
        // Anything other than GAME is labelled as the trainer, which relies on the store accepting
        // just those two exercises. A third one would need its own branch here.
        const QString name = session.exercise == ProgressStore::GAME
                                 ? lang.get(QStringLiteral("progress_game"))
                                 : lang.get(QStringLiteral("progress_trainer"));
        // Times are stored in UTC and turned into local time only for display.
        set_row(sessions_table, static_cast<int>(row),
                {session.start.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")), name,
                 QString::number(session.answers), percent(session.accuracy())});
    }
}

QString ProgressTab::condition_name(const QString& condition) const
{
    // The condition "clean" is looked up as "conditions_clean". The catalogue is asked whether it
    // has the key before the text is fetched, so an unknown condition shows its stored name.
    const QString key = QStringLiteral("conditions_") + condition;
    return lang.translations.contains(key) ? lang.get(key) : condition;
}

void ProgressTab::fill_conditions(const std::vector<AnswerRecord>& answers)
{
    const auto conditions = ProgressStatistics::per_condition(answers);
    conditions_table->setRowCount(static_cast<int>(conditions.size()));
    for (std::size_t row = 0; row < conditions.size(); ++row) {
        const auto& entry = conditions[row];
        set_row(conditions_table, static_cast<int>(row),
                {condition_name(entry.condition), QString::number(entry.answers),
                 percent(entry.accuracy())});
    }
    // The second table groups the same answers by noise level instead of by condition, so an
    // answer can count in both.
    const auto buckets = ProgressStatistics::per_snr(answers);
    snr_table->setRowCount(static_cast<int>(buckets.size()));
    for (std::size_t row = 0; row < buckets.size(); ++row) {
        const auto& entry = buckets[row];
        set_row(snr_table, static_cast<int>(row),
                {snr_bucket_name(entry.bucket, lang), QString::number(entry.answers),
                 percent(entry.accuracy())});
    }
}
