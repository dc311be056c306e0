// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_protocol.h"
#include "chat/cw_line_decoder.h"
#include "chat/cw_playout.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>

class CharacterStream;
class Clock;
class KeyingEngine;
class OperatorSettings;
class QTimer;

// The chat's CW, without a widget: the symbols keyed here (each taken from
// the character stream on the chat's route, timed on the engine's steady
// clock and put on the wall clock for the own line), the remote symbols
// (each given a play time by the playout, sounded through the keying engine
// at its exact sample and taken in at that time), and the two line decoders,
// ticked by a timer only while a side holds something. The tab shows what
// it says and sends what it keys.
class CwChatSession : public QObject {
    Q_OBJECT
  public:
    static constexpr int DECODER_MS = 20;
    // The speeds a keyed symbol goes out at.
    static constexpr int MIN_WPM = 5, MAX_WPM = 50;

    // wall: the clock of play times and of both decoders.
    CwChatSession(KeyingEngine& engine, const CharacterStream& characters,
                  const OperatorSettings& operator_settings, const Clock& wall,
                  QObject* parent = nullptr);
    ~CwChatSession() override;

    // Whether the decoders run (the tab's decode box).
    void set_decoding(bool on);
    // The nickname the own line is decoded under.
    void set_own_nick(const QString& nick) { own_nick = nick; }

    // A symbol keyed here, started at `started` on the engine's steady clock
    // (now when not given), at the speed it was keyed at (the operator's
    // when not given): shown, taken into the own line and said as to be sent.
    void send_symbol(const QString& symbol, std::optional<double> started = std::nullopt,
                     std::optional<double> keyed_wpm = std::nullopt);
    // Sounds a remote symbol at its play time (wall-clock seconds).
    void play_symbol(const QString& symbol, double wpm, double play_time);
    // A remote symbol taken in now, sounded at once.
    void take_remote_symbol(const QString& symbol, double wpm, const QString& nick);
    // A received cw: scheduled by the playout, then taken in (shown, played,
    // decoded) at its play time, now or later by the playout timer.
    void receive_remote_symbol(const chat_protocol::Incoming& message);
    // Takes in every scheduled symbol whose play time has come.
    void play_due_symbols();
    // One turn of both decoders, the local keying's and the remote senders'.
    void process_decoders();
    void process_decoder_side(bool is_remote);

    // What the two decoders hold now, and who was heard last; read-only, as
    // a status line would.
    const CwLineDecoder& local_decoder() const { return local_side; }
    const CwLineDecoder& remote_decoder() const { return remote_side; }
    const QString& remote_sender() const { return remote_nick; }

  signals:
    // A symbol, keyed here or heard, for the RX/TX view.
    void symbol_shown(const QString& symbol);
    // A decoded line, or the rest of one, for the CW area.
    void line_decoded(const QString& text);
    // A symbol keyed here goes out: its speed and its exact start (ms of the
    // engine's steady clock), which a receiver plays our spacing by.
    void symbol_keyed(const QString& symbol, int wpm, qint64 t_ms);
    // A remote cw was scheduled: when it arrived and when it will sound
    // (wall-clock seconds), and the sender's t when it came with one. What
    // a listener hears of the network's jitter can be read from these.
    void remote_symbol_scheduled(double arrival, double play_time, bool timed, qint64 t_ms);

  private:
    struct ScheduledSymbol {
        QString symbol;
        double wpm;
        QString nick;
        CwLineDecoder::Spacing spacing;
    };
    // Shows and decodes a remote symbol as sounding at play_time, after a
    // silence the sender keyed or the playout re-timed.
    void show_remote_symbol(const QString& symbol, double wpm, const QString& nick,
                            double play_time,
                            CwLineDecoder::Spacing spacing = CwLineDecoder::Spacing::Keyed);
    void arm_playout_timer();
    // One pass of a side's decoder at `now` (wall-clock seconds).
    void pass_side(bool is_remote, double now);
    // A time of the engine's steady clock on the wall clock.
    double on_wall(double steady_time) const;
    void wake_decoders();
    bool decoders_empty() const;

    KeyingEngine& keying;
    const CharacterStream& characters;
    const OperatorSettings& operator_settings;
    const Clock& wall;
    bool decoding = true;
    QString own_nick;
    QString remote_nick;
    CwLineDecoder remote_side;
    CwLineDecoder local_side;
    CwPlayout playout;
    // Remote symbols waiting for their play time (wall-clock seconds).
    std::multimap<double, ScheduledSymbol> scheduled;
    QTimer* decoder_timer = nullptr;
    QTimer* playout_timer = nullptr;
};
