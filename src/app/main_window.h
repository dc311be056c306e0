// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "wiring/platform.h"

#include <QMainWindow>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CharacterStream;
class ChatTab;
class DecoderTab;
class ElidedLabel;
class JogoTab;
class KeyboardPaddle;
class KeyingEngine;
class KeyingStation;
class LanguageManager;
class OperatorSettings;
class ProgressTab;
class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QTabWidget;
class SqliteProgressStore;
class TrainingSettings;
class TreinoAuditivoTab;
struct TabContext;

// The one window: owns the main settings store, the operator's settings
// (which the keying engine follows), the language catalogue, the
// progress store (handed to the exercises and the Progress tab), the
// exercises' settings store, the chat's connection (handed to the chat tab,
// which starts it), the five tabs, the keyboard paddle and the status bar. It alone knows the tabs'
// order, and tells each tab when it is shown or hidden. The keying engine is
// handed in, or built here with its threads from the platform.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // AfterFirstFrame: only the first tab's page is built before the window
    // is first painted; the others follow right after, or when one is chosen.
    // AfterMapped: as AfterFirstFrame, but the window is made empty, to be
    // shown (mapped) at once and filled by fill() before the event loop first
    // paints it: what the first frame shows is the same. The audio's state
    // and the keying come with fill(), so the sound device may be opened
    // after the window is mapped.
    enum class TabBuilding { AtOnce, AfterFirstFrame, AfterMapped };

    // audio_ok: whether the audio output opened at start-up. station: the
    // keying engine with what drives it; none builds one from the platform.
    MainWindow(const Platform& platform, bool audio_ok, QWidget* parent = nullptr,
               KeyingStation* station = nullptr, TabBuilding building = TabBuilding::AtOnce);
    ~MainWindow() override;

    KeyingEngine& keying();
    KeyingStation& keying_station() { return *station; }
    // Whether the audio output opened at start-up.
    bool audio_ok() const { return audio_open; }
    const Platform& platform() const { return world; }
    // The status bar's paddle fields.
    void show_device(bool present);
    void show_paddles(bool dot, bool dash);
    void change_language(int index);
    void show_about();
    // For a window made AfterMapped: whether the audio output opened and the
    // keying, then what the first frame shows (the status bar, the first tab).
    void fill(bool audio_ok, KeyingStation& keying_station);
    // Builds the tabs after the first one, if not built yet.
    void build_hidden_tabs();
    // The catalogue of the language the window was started in.
    const LanguageManager& language() const;

    // The size the window opens at where the screen has room for it.
    static constexpr QSize PREFERRED_SIZE{1280, 820};
    // Where the window opens on a screen with this free area: nowhere in
    // particular at PREFERRED_SIZE (none) where that fits, otherwise the
    // whole free area, so a small laptop screen shows the status bar.
    static std::optional<QRect> opening_geometry(const QRect& available);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr std::array<const char*, 4> HIDDEN_TAB_TEXTS{"tab_audio_training", "tab_game",
                                                                 "tab_chat", "tab_progress"};

    // The catalogue, the status bar and the first tab.
    void build_first_frame();
    void build_tabs();
    void build_status_bar(bool audio_ok);
    void apply_style();
    void show_tab(int index);
    void open_progress_store(const Platform& platform);
    // Says once in the status bar that the program runs without statistics.
    void report_statistics_off(const QString& reason);

    std::unique_ptr<QSettings> settings;
    std::unique_ptr<LanguageManager> lang;
    // The operator's keying settings, which the keying engine follows.
    std::unique_ptr<OperatorSettings> operator_settings;
    std::unique_ptr<SqliteProgressStore> progress_store;
    // The exercises' settings store, opened with their pages, and what the
    // two share through it.
    std::unique_ptr<QSettings> training_store;
    std::unique_ptr<TrainingSettings> training_settings;
    QTabWidget* tabs = nullptr;
    DecoderTab* decoder_tab = nullptr;
    TreinoAuditivoTab* auditivo_tab = nullptr;
    JogoTab* jogo_tab = nullptr;
    ChatTab* chat_tab = nullptr;
    ProgressTab* progress_tab = nullptr;
    QLabel* hid_label = nullptr;
    QLabel* audio_label = nullptr;
    QLabel* dot_label = nullptr;
    QLabel* dash_label = nullptr;
    QComboBox* language_combo = nullptr;
    QPushButton* about_button = nullptr;
    // Why statistics are off, or an answer was not stored.
    ElidedLabel* statistics_label = nullptr;
    KeyboardPaddle* keyboard = nullptr;

    bool statistics_off_reported = false;
    bool hidden_tabs_asked = false;
    bool first_frame_painted = false;

    Platform world;
    bool audio_open;
    std::unique_ptr<KeyingStation> own_station;
    KeyingStation* station = nullptr;
    // The keying read as characters, for every tab that takes them.
    std::unique_ptr<CharacterStream> characters;
    std::unique_ptr<TabContext> context;
    // What each tab does when shown (true) or hidden (false), by position.
    std::vector<std::function<void(bool)>> shown_hooks;
    int shown_index = -1;
};
