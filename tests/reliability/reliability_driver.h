// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

class GuiStallProbe;
class MainWindow;
class SdlAudioOutput;

// Plays the operator inside the real program (built by the real start-up)
// for the reliability runs, and watches it: every status of the chat
// connection as it changes, the longest GUI-thread stall and the resident
// memory in each sampling interval, the tones the audio output holds, and
// optionally a click on Save or on the game's START. Status and game events
// go to standard output as JSON lines the moment they happen (a driving
// process reacts to them); the full report is written when the program quits,
// whichever way it is asked to.
class ReliabilityDriver final : public QObject {
    Q_OBJECT
  public:
    struct Options {
        QString out;        // report file
        double seconds = 0; // quit after this long; 0: run until terminated
        int tab = 0;
        int sample_ms = 100;
        int save_at_ms = -1; // click the decoder's Save button then
        int start_game_at_ms = -1;
    };

    ReliabilityDriver(MainWindow& window, Options options);

  private:
    void on_tick();
    void note_chat_line(const QString& text);
    void sample();
    void click_save();
    void start_game();
    void note_status(const QString& key);
    void event_line(const QString& name, const QString& detail = QString());
    void write_report();

    MainWindow& window_;
    const Options options_;
    GuiStallProbe* probe_;
    SdlAudioOutput* sdl_;
    QString last_status_text_;
    QJsonArray statuses_;
    QJsonArray samples_;
    QJsonArray notices_;
    long rx_tx_symbols_ = 0;
    int most_tones_held_ = 0;
    bool info_box_seen_ = false;
    QString info_box_text_;
    bool playing_seen_ = false;
};
