// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keying/engine/keying_engine.h"
#include "keying/engine/keying_settings.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AdaptiveDecoder;
class QTimer;

// What the operator keys, as elements, characters and word spaces, the same
// for every keyer mode. The clocked modes' are the keying engine's own (its
// keyer times them to the sample); the hand-timed modes' (bug, straight key)
// are read here from the operator's marks and spaces by an adaptive decoder
// that learns the operator's speed. The tabs listen here, never to the
// engine's characters, and never ask which mode is on. Window's thread.
class CharacterStream : public QObject {
    Q_OBJECT
  public:
    using Route = KeyingEngine::Route;

    explicit CharacterStream(KeyingEngine& engine, QObject* parent = nullptr);
    ~CharacterStream() override;

    // The speed read from hand keying so far (words per minute); 0 before
    // any hand-keyed mark since the mode was chosen.
    double estimated_wpm() const;
    // The start (steady clock) of a hand-keyed mark that sounds now and is
    // not read yet; none in the clocked modes, whose elements are known as
    // they start.
    std::optional<double> unread_mark_start() const;
    // Judges the silence since the last hand-keyed mark (a timer does it
    // while a character or word space is open; so does every batch of the
    // engine's events).
    void check_silence();

  signals:
    // An element keyed, as soon as it is known: a clocked one as it starts,
    // a hand-keyed one once it has ended (a dot or a dash by its length at
    // the operator's own speed). start: its first sound, steady clock; wpm:
    // the speed it was keyed at (the dial's, or the one read from the hand).
    void element_keyed(QChar symbol, double start, double wpm, KeyingEngine::Route route);
    // Each with the route of its first element.
    void character_completed(const QString& code, double time, KeyingEngine::Route route);
    void word_space(double time, KeyingEngine::Route route);
    // The speed read from hand keying changed (see estimated_wpm).
    void speed_estimated(double wpm);

  private:
    bool by_hand() const;
    void follow_settings();
    void restart_hand();
    void clear_hand();
    void element_started(QChar symbol, double time, Route route);
    void element_ended(double time, Route route);
    void emit_hand(const QString& completed, bool word_space_after, double time);

    KeyingEngine& engine;
    KeyingSettings seen;
    std::unique_ptr<AdaptiveDecoder> hand;
    QTimer* silence_timer = nullptr;
    double hand_mark_start = 0.0;
    Route hand_route = Route::None;  // the route of the open character's first mark
    bool hand_open = false;          // marks keyed since the last character
    bool hand_mark_sounding = false; // between a mark's start and end
    bool seen_hand = false;          // a mark has been read since the mode was chosen
};
