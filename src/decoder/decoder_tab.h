#pragma once

#include "common/platform.h"
#include "decoder/keyer.h"

#include <QString>
#include <QWidget>

#include <functional>

class AudioOutput;
class Clock;
class LanguageManager;
class PaddleDevice;
class QCheckBox;
class QDial;
class QLabel;
class QSettings;
class QSpinBox;
class QTextEdit;
class QTimer;

// The decoder tab, hub of the program. It alone owns and reads the paddle,
// holds the two raw contact flags and the operator controls, runs the keyer
// every 5 ms, sounds the sidetone and decodes into text. The other tabs are
// given this tab and take from it the catalogue, the settings store, the
// operator settings, the audio output, the clock and the character hand-off.
class DecoderTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int POLL_MS = 5;
    static constexpr int READ_TIMEOUT_MS = 0;
    // With no paddle and nothing left to time, a device that reports arrivals
    // lets the loop rest; it still looks once a second in case a report is missed.
    static constexpr int RESTING_POLL_MS = 1000;

    DecoderTab(QSettings& settings, LanguageManager& lang, const Platform& platform,
               QWidget* parent = nullptr);
    ~DecoderTab() override;

    // Where the main window's current tab index comes from (0 when unset).
    void set_current_tab_source(std::function<int()> source);
    int current_tab_index() const;

    // Timing unit and its multiples, in seconds, from the speed dial now.
    double dot_time() const;
    double dash_time() const { return 3.0 * dot_time(); }
    double symbol_gap_time() const { return dot_time(); }
    double letter_gap_time() const { return 3.0 * dot_time(); }
    double word_gap_time() const { return 7.0 * dot_time(); }

    // Operator settings as the controls hold them now.
    int wpm() const;
    int frequency() const;
    int volume() const;
    bool iambic() const;
    // The Farnsworth effective speed of the exercises' playback; 0 when off.
    int effective_wpm() const;

    bool device_present() const;
    const Platform& platform() const { return world; }
    AudioOutput& audio_output() const { return world.audio; }
    const Clock& clock() const { return world.monotonic; }
    const Keyer& keyer() const { return keyer_state; }

    // One pass of the 5 ms loop; public so tests can drive it with their clock.
    void update_loop();
    void process_keyer(double now);
    void clear_text();
    void load_settings();
    void save_settings();
    void copy_text();
    void show_morse_table();

    QSettings& settings;
    LanguageManager& lang;

    int raw_dot = 0;
    int raw_dash = 0;
    QString decoded_text;
    // The character hand-off: set here, taken and cleared by the keying game.
    QString current_character;
    bool character_ready = false;

    QWidget* wpm_widget = nullptr;
    QDial* wpm_dial = nullptr;
    QLabel* wpm_value = nullptr;
    QWidget* freq_widget = nullptr;
    QDial* freq_dial = nullptr;
    QLabel* freq_value = nullptr;
    QWidget* vol_widget = nullptr;
    QDial* vol_dial = nullptr;
    QLabel* vol_value = nullptr;
    QCheckBox* iambic_check = nullptr;
    QLabel* ms_ref_label = nullptr;
    QSpinBox* effective_spin = nullptr;
    QTextEdit* output_text = nullptr;
    QLabel* buffer_label = nullptr;
    QTextEdit* history_text = nullptr;
    QTimer* timer = nullptr;
    // An extra tick at the exact moment the keyer is next due (an element's
    // end, the next allowed start, a letter or word silence), so elements and
    // gaps are not rounded up to the 5 ms grid.
    QTimer* deadline_timer = nullptr;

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
    void try_open_device();
    void read_hid();
    void play_symbol_tone(const QString& symbol);
    void commit_current_letter(const QString& sequence);
    void commit_word_space();
    void drop_device();
    void arm_deadline(double now);
    void adjust_loop_rate();
    bool keyer_idle() const;

    Platform world;
    PaddleDevice& device;
    AudioOutput& audio;
    Keyer keyer_state;
    std::function<int()> tab_index_source;
    bool device_reports_arrivals = false;
};
