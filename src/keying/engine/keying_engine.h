// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/audio_output.h"
#include "audio/sample_stream.h"
#include "audio/sound_source.h"
#include "keying/engine/keying_event.h"
#include "keying/engine/keying_settings.h"
#include "keying/engine/keying_timeline.h"
#include "keying/engine/spsc_queue.h"
#include "keying/engine/stream_clock.h"
#include "keying/paddle/paddle_source.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class Clock;
class KeyerMode;
class OperatorSettings;
class Sidetone;

// The one keying path of the program, from any paddle to the sidetone.
//
// Paddle sources (the HID paddle's reader thread, the keyboard on the window's
// thread) hand in level changes stamped on the steady clock. The sound thread
// takes them in each block (render), places each at its time plus a fixed
// delay on the sample clock (so press-to-sound is the same for every press),
// runs the keyer of the tab on show and makes the sidetone sample by sample.
// What happened leaves through a lock-free queue; a small publisher thread,
// woken by a semaphore, asks the window's thread to emit it as the signals
// below, so they reach the tabs directly there. The window's thread can be as busy as it likes: the
// rhythm does not depend on it.
//
// Threads: the setters (settings, keyer, reset, play_tone_at) are for the
// window's thread; render for whichever thread clocks the stream (the sound
// device's, or a steady-clock thread with no device); publish_pending for the
// window's thread (called when the publisher asks, or by a test).
class KeyingEngine final : public QObject, public SampleStream {
    Q_OBJECT
  public:
    // Where the keying goes, which also picks the keyer that runs: the
    // decoder's (the decoder and the game), the chat's, or nowhere (a tab that
    // only watches the paddles). Every element, character and word space
    // carries the route it was keyed on, so a tab takes only its own.
    enum class Route : std::uint8_t { None, Decoder, Chat };
    Q_ENUM(Route)

    static constexpr int MAX_SOURCES = 4;
    // Room left after one block for a press to reach the sound thread: the
    // fixed delay is one block plus this.
    static constexpr double DELAY_MARGIN_S = 0.002;

    explicit KeyingEngine(const Clock& steady, QObject* parent = nullptr);
    ~KeyingEngine() override;
    KeyingEngine(const KeyingEngine&) = delete;
    KeyingEngine& operator=(const KeyingEngine&) = delete;

    // --- window's thread --------------------------------------------------
    // A new source of paddle levels, for one producing thread; may be added
    // while the stream runs.
    PaddleSource& add_source();

    // --- set-up, before any thread runs ---------------------------------
    // How the stream is clocked: its block size, and whether its block times
    // need smoothing (a sound card) or are exact (the steady clock, tests).
    void set_stream(int block_frames, bool smoothing);
    // Called after an edge is handed in (a stream that sleeps while idle).
    void set_waker(std::function<void()> waker);

    // --- window's thread -------------------------------------------------
    void set_settings(const KeyingSettings& settings);
    const KeyingSettings& settings() const { return current; }
    // Keys and sounds with the operator's settings from now on, following
    // every change; they outlive the engine's use of them.
    void follow(const OperatorSettings& operator_settings);
    void set_route(Route route);
    Route route() const { return route_choice; }
    // Forgets the code sequence in progress and puts the keyer at rest.
    void reset();
    // Plays samples on the sound clock at the steady-clock time given (at
    // once if that time has passed), mixed with the sidetone; this is how
    // timed sounds (a peer's symbols) keep their rhythm exactly. The samples
    // are freed off the sound thread once played. False when too many are
    // already waiting.
    bool play_tone_at(Samples samples, double time);
    // The same for a sound made block by block (an exercise's item, a band
    // of stations): it starts at the time given and sound_finished tells,
    // with its number, when its last sample has been made. Returns that
    // number, or 0 when too many sounds are already waiting.
    std::uint32_t play_sound_at(std::unique_ptr<SoundSource> sound, double time);
    // Ends a sound at the next block, whether it has started or not;
    // sound_finished follows. A number that has finished already is ignored.
    void stop_sound(std::uint32_t sound);
    // The fixed delay from a press to its sound, seconds.
    double press_delay() const { return static_cast<double>(delay_samples) / 44100.0; }
    // The steady clock the sources stamp with.
    const Clock& clock() const { return steady; }

    // --- any thread --------------------------------------------------------
    void report_device(bool present);
    // True while something is still to happen without a new edge.
    bool busy() const { return busy_flag.load(std::memory_order_acquire); }

    // --- stream thread -----------------------------------------------------
    void render(std::int16_t* mix, int frames, double now) override;
    // Nothing to make until an edge, a setting or a tone is handed in (each
    // of which calls the waker).
    bool at_rest() const override { return !busy(); }
    void resumed() override { stream_clock.resync(); }

    // --- window's thread ---------------------------------------------------
    // Emits every event waiting and frees what the sound thread let go.
    void publish_pending();
    // Starts the thread that, woken by the sound thread, has the window's
    // thread run publish_pending (the sound thread itself must not call into
    // Qt, which may lock or allocate).
    void start_publisher();
    void stop_publisher();

  signals:
    // Each with the route it was keyed on (for a character and the word space
    // after it: the route of its first element), so that a tab takes only
    // what was keyed for it, whatever was shown when the signal arrives. The
    // characters and word spaces are the keyer's, grouped by the dial's
    // clock; CharacterStream gives every mode's, hand-timed ones included.
    void element_started(QChar symbol, double time, KeyingEngine::Route keyer);
    // The element's tone stops (its last sample before `time`): a clocked one
    // after its length, a held one at its paddle's release.
    void element_ended(QChar symbol, double time, KeyingEngine::Route keyer);
    void character_completed(const QString& code, double time, KeyingEngine::Route keyer);
    void word_space(double time, KeyingEngine::Route keyer);
    // The merged levels, at the exact time the edge was read.
    void paddles_changed(bool dot, bool dash, double time);
    void device_changed(bool present);
    void settings_changed();
    // The keyer was put at rest (reset) or another route chosen: a code
    // sequence in progress is gone.
    void keying_reset();
    // A sound of play_sound_at made its last sample (or was stopped) just
    // before `time`.
    void sound_finished(quint32 sound, double time);
    // Every event waiting has been emitted (once per batch).
    void events_published();

  private:
    struct Command;
    struct ScheduledSound;
    class Publisher;
    class EventSink;

    void send(Command command);
    void install_keyer();
    void apply_commands();
    void take_edges();
    void mix_scheduled(std::int16_t* mix, int frames, std::int64_t block_start);
    void sound_finished_at(std::uint32_t id, std::int64_t position);
    void retire(Command& command);
    // Queued to the window's thread by the publisher.
    Q_INVOKABLE void publish_posted();

    const Clock& steady;
    KeyingSettings current;
    Route route_choice = Route::None;

    std::array<std::unique_ptr<PaddleSource>, MAX_SOURCES> sources;
    std::atomic<int> source_count{0};
    std::function<void()> waker;

    // Window's thread -> sound thread, and back for freeing.
    std::unique_ptr<SpscQueue<Command, 64>> commands;
    std::unique_ptr<SpscQueue<Command, 128>> retired;
    // Sound thread -> publisher.
    std::unique_ptr<SpscQueue<KeyingEvent, 512>> events;

    // Sound thread state.
    std::unique_ptr<EventSink> sink;
    KeyingTimeline timeline;
    StreamClock stream_clock;
    std::int64_t delay_samples = 0;
    std::unique_ptr<Sidetone> sidetone;
    std::unique_ptr<KeyerMode> keyer_mode;
    std::array<bool, static_cast<std::size_t>(MAX_SOURCES) * 2> source_levels{};
    bool merged_dot = false;
    bool merged_dash = false;
    std::int64_t last_edge_at = 0;
    std::unique_ptr<std::array<ScheduledSound, 32>> scheduled;
    // The last number play_sound_at gave (window's thread).
    std::uint32_t last_sound = 0;
    std::atomic<bool> busy_flag{false};

    std::unique_ptr<Publisher> publisher;
    // A publish_posted is queued and has not started yet.
    std::atomic<bool> publish_queued{false};
};
