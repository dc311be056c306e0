// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/keyers/keyer_mode_kind.h"
#include "wiring/tab_context.h"

#include <QString>
#include <QWidget>

class CharacterStream;
class KeyingEngine;
class LanguageManager;
class OperatorSettings;
class QCheckBox;
class QComboBox;
class QDial;
class QLabel;
class QSpinBox;
class QTextEdit;
struct KeyingSettings;

// The decoder tab: the operator's keying controls (speed, tone, volume, the
// keyer's mode and option, soft edges, effective speed), which edit the
// operator's settings, and the text decoded from what the keying engine
// reports while the decoder's keyer runs. It reads no paddle and times
// nothing itself.
class DecoderTab : public QWidget {
    Q_OBJECT
  public:
    DecoderTab(const TabContext& context, QWidget* parent = nullptr);
    ~DecoderTab() override;

    // The main window says when this tab is on show: its keyer runs then.
    void set_shown(bool shown);

    // Operator settings as the controls hold them now.
    int wpm() const;
    int frequency() const;
    int volume() const;
    bool iambic() const;
    // The keyer mode chosen (stored under `keyer_mode`).
    KeyerModeKind keyer_mode() const;
    // Hand-timed modes: decoding held within 25 % of the WPM dial.
    bool adaptive_lock() const;
    // The Farnsworth effective speed of the exercises' playback; 0 when off.
    int effective_wpm() const;
    bool soft_edges() const;
    double dot_time() const;

    void clear_text();
    // Reads the operator's settings from the store again, as at start.
    void load_settings();
    // Stores the operator's settings, and says so.
    void save_settings();
    void copy_text();
    void show_morse_table();

  private:
    struct DialUnit {
        QWidget* widget;
        QDial* dial;
        QLabel* value;
    };
    void build_ui();
    DialUnit create_dial(const QString& title, int minimum, int maximum, int value);
    void on_wpm_changed(int value);
    void update_wpm_reference();
    void show_estimated_speed(double wpm);
    void update_mode_controls();
    void apply_controls();
    void show_settings(const KeyingSettings& now);
    void subscribe();
    void show_element(QChar symbol);
    void commit_current_letter(const QString& sequence);
    void commit_word_space();

    OperatorSettings& operator_settings;
    LanguageManager& lang;
    KeyingEngine& keying;
    CharacterStream& characters;

    QString decoded_text;

    QWidget* wpm_widget = nullptr;
    QDial* wpm_dial = nullptr;
    QLabel* wpm_value = nullptr;
    QWidget* freq_widget = nullptr;
    QDial* freq_dial = nullptr;
    QLabel* freq_value = nullptr;
    QWidget* vol_widget = nullptr;
    QDial* vol_dial = nullptr;
    QLabel* vol_value = nullptr;
    QComboBox* keyer_combo = nullptr;
    QCheckBox* iambic_check = nullptr;
    QCheckBox* adaptive_lock_check = nullptr;
    // The speed read from hand keying (bug, straight key).
    QLabel* estimated_label = nullptr;
    QCheckBox* soft_edges_check = nullptr;
    QLabel* ms_ref_label = nullptr;
    QSpinBox* effective_spin = nullptr;
    QTextEdit* output_text = nullptr;
    QLabel* buffer_label = nullptr;
    QTextEdit* history_text = nullptr;

    bool shown = false;
    // While the controls are being set from the operator's settings.
    bool showing_settings = false;
    QString sequence;
    // Whether this tab was on show when the sequence's first element started:
    // only then does its character go into the text.
    bool keyed_here = false;
};
