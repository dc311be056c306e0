// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progress/answer_record.h"

#include <QWidget>

#include <vector>

class Clock;
class LanguageManager;
class ProgressStore;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QTableWidget;

// The Progress tab: what the stored answers say about the learner. Per item
// the accuracy over the last 7 days and over all time (a bar chart, and a
// table with the median response times), the accuracy of each day (a line),
// what was keyed instead of each item, the sessions, and the accuracy in
// each listening condition and at each signal-to-noise ratio. It only reads the
// store it is given, afresh each time it is shown or its exercise changes.
class ProgressTab : public QWidget {
    Q_OBJECT
  public:
    static constexpr int RECENT_DAYS = 7;

    // wall: the time that "the last 7 days" count back from.
    ProgressTab(LanguageManager& lang, ProgressStore& store, const Clock& wall,
                QWidget* parent = nullptr);

    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void build_ui();
    QTableWidget* make_table(const QStringList& header_keys);
    void fill_items(const std::vector<AnswerRecord>& answers);
    void fill_daily(const std::vector<AnswerRecord>& answers);
    void fill_confusions(const std::vector<AnswerRecord>& answers);
    void fill_sessions(const std::vector<AnswerRecord>& answers);
    void fill_conditions(const std::vector<AnswerRecord>& answers);
    // A condition's name from the catalogue; a key it has no text for (a
    // newer program's preset) as it is.
    QString condition_name(const QString& condition) const;
    static void style_chart(QChart* chart);

    LanguageManager& lang;
    ProgressStore& store;
    const Clock& wall;

    QComboBox* exercise_combo = nullptr;
    QLabel* notice_label = nullptr;
    QChartView* items_chart = nullptr;
    QChartView* daily_chart = nullptr;
    QTableWidget* items_table = nullptr;
    QTableWidget* confusions_table = nullptr;
    QTableWidget* sessions_table = nullptr;
    QTableWidget* conditions_table = nullptr;
    QTableWidget* snr_table = nullptr;
};
