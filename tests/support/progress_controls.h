// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/widget_lookup.h"

#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

// The Progress tab's views, found by their object names as a test or a
// driver of the real program sees them; the tab keeps its fields to itself.
struct ProgressControls {
    explicit ProgressControls(const QWidget& tab)
        : exercise_combo(find_named<QComboBox>(tab, "progressExercise")),
          notice_label(find_named<QLabel>(tab, "progressNotice")),
          items_chart(find_named<QChartView>(tab, "progressItemsChart")),
          daily_chart(find_named<QChartView>(tab, "progressDailyChart")),
          items_table(find_named<QTableWidget>(tab, "progressItems")),
          confusions_table(find_named<QTableWidget>(tab, "progressConfusions")),
          sessions_table(find_named<QTableWidget>(tab, "progressSessions")),
          conditions_table(find_named<QTableWidget>(tab, "progressConditions")),
          snr_table(find_named<QTableWidget>(tab, "progressSnr"))
    {
    }

    QComboBox* exercise_combo;
    QLabel* notice_label;
    QChartView* items_chart;
    QChartView* daily_chart;
    QTableWidget* items_table;
    QTableWidget* confusions_table;
    QTableWidget* sessions_table;
    QTableWidget* conditions_table;
    QTableWidget* snr_table;
};
