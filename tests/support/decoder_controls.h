// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QSpinBox>
#include <QTextEdit>

// The decoder tab's controls, found by their object names as a test or a
// driver of the real program sees them; the tab keeps its fields to itself.
struct DecoderControls {
    explicit DecoderControls(const QWidget& tab)
        : wpm_dial(find_named<QDial>(tab, "wpmDial")), wpm_value(value_of(wpm_dial)),
          freq_dial(find_named<QDial>(tab, "frequencyDial")), freq_value(value_of(freq_dial)),
          vol_dial(find_named<QDial>(tab, "volumeDial")), vol_value(value_of(vol_dial)),
          keyer_combo(find_named<QComboBox>(tab, "keyerMode")),
          iambic_check(find_named<QCheckBox>(tab, "iambicMode")),
          adaptive_lock_check(find_named<QCheckBox>(tab, "adaptiveLock")),
          estimated_label(find_named<QLabel>(tab, "estimatedSpeed")),
          soft_edges_check(find_named<QCheckBox>(tab, "softEdges")),
          ms_ref_label(find_named<QLabel>(tab, "dotReference")),
          effective_spin(find_named<QSpinBox>(tab, "effectiveSpeed")),
          output_text(find_named<QTextEdit>(tab, "decodedText")),
          buffer_label(find_named<QLabel>(tab, "bufferLabel")),
          history_text(find_named<QTextEdit>(tab, "decodedHistory"))
    {
    }

    // The text decoded so far, as the operator reads it.
    QString decoded_text() const { return output_text->toPlainText(); }

    QDial* wpm_dial;
    QLabel* wpm_value;
    QDial* freq_dial;
    QLabel* freq_value;
    QDial* vol_dial;
    QLabel* vol_value;
    QComboBox* keyer_combo;
    QCheckBox* iambic_check;
    QCheckBox* adaptive_lock_check;
    QLabel* estimated_label;
    QCheckBox* soft_edges_check;
    QLabel* ms_ref_label;
    QSpinBox* effective_spin;
    QTextEdit* output_text;
    QLabel* buffer_label;
    QTextEdit* history_text;

  private:
    // A dial's value is shown by the label beside it, in the dial's own box.
    static QLabel* value_of(const QDial* dial)
    {
        return find_named<QLabel>(*dial->parentWidget(), "dialValue");
    }
};
