#pragma once

#include "common/platform.h"

#include <QMainWindow>

#include <memory>

class ChatTab;
class DecoderTab;
class JogoTab;
class LanguageManager;
class ProgressTab;
class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QTabWidget;
class QTimer;
class SqliteProgressStore;
class TreinoAuditivoTab;

// The one window: owns the main settings store, the language catalogue, the
// progress store (handed to the exercises and the Progress tab), the five
// tabs and the status bar, and runs the 50 ms status tick that shows the
// paddle and hands it to the listening trainer.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int STATUS_TICK_MS = 50;

    // audio_ok: whether the audio output opened at start-up.
    MainWindow(const Platform& platform, bool audio_ok, QWidget* parent = nullptr);
    ~MainWindow() override;

    void status_tick();
    void change_language(int index);
    void show_about();

    std::unique_ptr<QSettings> settings;
    std::unique_ptr<LanguageManager> lang;
    std::unique_ptr<SqliteProgressStore> progress_store;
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
    QTimer* status_timer = nullptr;

private:
    void build_status_bar(bool audio_ok);
    void apply_style();
    void open_progress_store(const Platform& platform);
    // Says once in the status bar that the program runs without statistics.
    void report_statistics_off(const QString& reason);

    bool statistics_off_reported = false;
};
