// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/engine/keying_engine.h"

#include "audio/sample_sound.h"
#include "common/clock.h"
#include "keying/engine/operator_settings.h"
#include "keying/engine/sidetone.h"
#include "keying/keyers/basic_keyer.h"
#include "keying/keyers/keyer_mode_kind.h"

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <thread>

// What the window's thread hands the sound thread; the same shape carries the
// replaced objects back to be freed off the sound thread.
struct KeyingEngine::Command {
    enum class Kind : std::uint8_t { None, Sidetone, Keyer, Reset, Sound, StopSound };
    Kind kind = Kind::None;
    std::unique_ptr<Sidetone> sidetone;
    std::unique_ptr<KeyerMode> keyer;
    std::unique_ptr<SoundSource> sound;
    std::uint32_t sound_id = 0; // 0: nobody waits for its end
    double time = 0.0;
    Route route = Route::None;
};

struct KeyingEngine::ScheduledSound {
    std::unique_ptr<SoundSource> sound;
    std::int64_t start = 0;
    std::uint32_t id = 0;
};

// Turns the timeline's sample positions into steady-clock times on the way out.
class KeyingEngine::EventSink final : public KeyingTimeline::Sink {
  public:
    explicit EventSink(KeyingEngine& owner) : engine(owner) {}
    void keying_event(const KeyingEvent& event) override
    {
        KeyingEvent out = event;
        if (out.kind != KeyingEvent::Kind::PaddlesChanged)
            out.time = engine.stream_clock.time_at(out.position);
        pushed |= engine.events->push(out);
    }
    bool pushed = false;

  private:
    KeyingEngine& engine;
};

// A thread that sleeps on a semaphore the sound thread posts (a post neither
// locks nor allocates) and then has the window's thread emit what is waiting:
// once a call is queued there, no other is until it has run. Only Qt builds
// the queued call, so no value made here crosses to the window's thread.
class KeyingEngine::Publisher {
  public:
    explicit Publisher(KeyingEngine& owner) : engine(owner)
    {
        sem_init(&wake, 0, 0);
        thread = std::thread([this] { run(); });
    }
    ~Publisher()
    {
        stopping.store(true, std::memory_order_release);
        sem_post(&wake);
        thread.join();
        sem_destroy(&wake);
    }
    void post() { sem_post(&wake); }

  private:
    void run()
    {
        // Named, so that what each thread costs can be told apart.
        pthread_setname_np(pthread_self(), "keying events");
        for (;;) {
            while (sem_wait(&wake) != 0) {
            }
            if (stopping.load(std::memory_order_acquire))
                return;
            if (!engine.publish_queued.exchange(true, std::memory_order_acq_rel))
                QMetaObject::invokeMethod(&engine, "publish_posted", Qt::QueuedConnection);
        }
    }

    KeyingEngine& engine;
    sem_t wake;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

KeyingEngine::KeyingEngine(const Clock& clock, QObject* parent)
    : QObject(parent), steady(clock), commands(std::make_unique<SpscQueue<Command, 64>>()),
      retired(std::make_unique<SpscQueue<Command, 128>>()),
      events(std::make_unique<SpscQueue<KeyingEvent, 512>>()),
      sink(std::make_unique<EventSink>(*this)), timeline(*sink),
      scheduled(std::make_unique<std::array<ScheduledSound, 32>>())
{
    set_stream(256, false);
    // The sound thread needs a sidetone before the first block.
    sidetone = std::make_unique<Sidetone>(current);
    timeline.set_sidetone(sidetone.get());
}

KeyingEngine::~KeyingEngine()
{
    stop_publisher();
}

PaddleSource& KeyingEngine::add_source()
{
    // More sources than the engine has room for share the last one.
    const int count = source_count.load(std::memory_order_relaxed);
    if (count == MAX_SOURCES)
        return *sources[MAX_SOURCES - 1];
    sources[static_cast<std::size_t>(count)] = std::make_unique<PaddleSource>([this] {
        if (waker)
            waker();
    });
    // Published only once made: the sound thread reads up to the count.
    source_count.store(count + 1, std::memory_order_release);
    return *sources[static_cast<std::size_t>(count)];
}

void KeyingEngine::set_stream(int block_frames, bool smoothing)
{
    stream_clock = StreamClock(smoothing);
    delay_samples = block_frames + static_cast<std::int64_t>(DELAY_MARGIN_S * 44100.0);
}

void KeyingEngine::set_waker(std::function<void()> wake)
{
    waker = std::move(wake);
}

void KeyingEngine::send(Command command)
{
    // The queue is deep enough for any burst of settings a person can make;
    // were it full, the sound thread has stopped and nothing would sound anyway.
    commands->push(command);
    if (waker)
        waker();
}

void KeyingEngine::follow(const OperatorSettings& operator_settings)
{
    set_settings(operator_settings.current());
    connect(&operator_settings, &OperatorSettings::changed, this, &KeyingEngine::set_settings);
}

void KeyingEngine::set_settings(const KeyingSettings& settings)
{
    if (settings == current)
        return;
    const bool keyer_changed =
        settings.iambic != current.iambic || settings.keyer_mode != current.keyer_mode;
    KeyingSettings sound_before = current;
    sound_before.effective_wpm = settings.effective_wpm;
    sound_before.keyer_mode = settings.keyer_mode;
    sound_before.adaptive_lock = settings.adaptive_lock;
    const bool sound_changed = sound_before != settings;
    current = settings;
    // The exercises' effective speed and the decoding are no business of the
    // sound thread.
    if (sound_changed) {
        Command command;
        command.kind = Command::Kind::Sidetone;
        command.sidetone = std::make_unique<Sidetone>(current);
        send(std::move(command));
    }
    if (keyer_changed)
        install_keyer();
    emit settings_changed();
}

void KeyingEngine::set_route(Route route)
{
    if (route == route_choice)
        return;
    route_choice = route;
    install_keyer();
    emit keying_reset();
}

void KeyingEngine::install_keyer()
{
    Command command;
    command.kind = Command::Kind::Keyer;
    command.route = route_choice;
    switch (route_choice) {
    case Route::None:
        break;
    case Route::Decoder:
        command.keyer = keyer_modes::create(current.keyer_mode);
        if (!command.keyer)
            command.keyer = std::make_unique<BasicKeyer>(current.iambic);
        break;
    case Route::Chat:
        // The basic choice leaves the chat the keyer it has always had.
        command.keyer = keyer_modes::create(current.keyer_mode);
        if (!command.keyer)
            command.keyer = std::make_unique<BasicKeyer>(current.iambic,
                                                         BasicKeyer::Release::RestartsAlternation);
        break;
    }
    send(std::move(command));
}

void KeyingEngine::reset()
{
    emit keying_reset();
    Command command;
    command.kind = Command::Kind::Reset;
    send(std::move(command));
}

bool KeyingEngine::play_tone_at(Samples samples, double time)
{
    if (samples.empty())
        return true;
    Command command;
    command.kind = Command::Kind::Sound;
    command.sound = std::make_unique<SampleSound>(std::move(samples));
    command.time = time;
    if (!commands->push(command))
        return false;
    if (waker)
        waker();
    return true;
}

std::uint32_t KeyingEngine::play_sound_at(std::unique_ptr<SoundSource> sound, double time)
{
    if (!sound)
        return 0;
    const std::uint32_t id = last_sound == UINT32_MAX ? 1 : last_sound + 1;
    Command command;
    command.kind = Command::Kind::Sound;
    command.sound = std::move(sound);
    command.sound_id = id;
    command.time = time;
    if (!commands->push(command))
        return 0;
    last_sound = id;
    if (waker)
        waker();
    return id;
}

void KeyingEngine::stop_sound(std::uint32_t sound)
{
    if (sound == 0)
        return;
    Command command;
    command.kind = Command::Kind::StopSound;
    command.sound_id = sound;
    // A full queue drops the stop; the sound then plays to its end, as
    // before it was asked to stop, and still reports it.
    if (commands->push(command) && waker)
        waker();
}

void KeyingEngine::report_device(bool present)
{
    emit device_changed(present);
}

// --- sound thread ---------------------------------------------------------

void KeyingEngine::render(std::int16_t* mix, int frames, double now)
{
    const std::int64_t block_start = timeline.position();
    stream_clock.block(block_start, frames, now);
    sink->pushed = false;
    apply_commands();
    take_edges();
    timeline.run(mix, frames);
    mix_scheduled(mix, frames, block_start);
    bool tones_waiting = false;
    for (const ScheduledSound& scheduled_sound : *scheduled)
        tones_waiting |= scheduled_sound.sound != nullptr;
    busy_flag.store(timeline.busy() || tones_waiting || !commands->empty(),
                    std::memory_order_release);
    if ((sink->pushed || !retired->empty()) && publisher)
        publisher->post();
}

void KeyingEngine::retire(Command& command)
{
    // The retire queue is larger than the command queue and drained at every
    // wake of the publisher; only if the publisher stalled would it be full,
    // and then the object is freed here, the lesser harm.
    retired->push(command);
}

void KeyingEngine::apply_commands()
{
    while (Command* next = commands->front()) {
        // A new sidetone or keyer waits for the element that sounds to end, so
        // an element is never made of two settings.
        const bool between_elements = !timeline.element_active();
        if ((next->kind == Command::Kind::Sidetone || next->kind == Command::Kind::Keyer) &&
            !between_elements)
            return;
        Command command;
        commands->pop(command);
        Command old;
        switch (command.kind) {
        case Command::Kind::Sidetone:
            old.sidetone = std::move(sidetone);
            sidetone = std::move(command.sidetone);
            timeline.set_sidetone(sidetone.get());
            break;
        case Command::Kind::Keyer:
            old.keyer = std::move(keyer_mode);
            keyer_mode = std::move(command.keyer);
            timeline.set_keyer(keyer_mode.get(), static_cast<std::uint8_t>(command.route));
            break;
        case Command::Kind::Reset:
            timeline.reset();
            break;
        case Command::Kind::Sound: {
            auto slot = std::find_if(scheduled->begin(), scheduled->end(),
                                     [](const ScheduledSound& s) { return !s.sound; });
            if (slot == scheduled->end()) {
                // No room: dropped, and told as finished so nobody waits.
                old.sound = std::move(command.sound);
                sound_finished_at(command.sound_id, timeline.position());
                break;
            }
            slot->start = std::max(stream_clock.position_at(command.time), timeline.position());
            slot->sound = std::move(command.sound);
            slot->id = command.sound_id;
            break;
        }
        case Command::Kind::StopSound:
            for (ScheduledSound& playing : *scheduled) {
                if (playing.sound && playing.id == command.sound_id) {
                    old.sound = std::move(playing.sound);
                    sound_finished_at(playing.id, timeline.position());
                }
            }
            break;
        case Command::Kind::None:
            break;
        }
        if (old.sidetone || old.keyer || old.sound)
            retire(old);
    }
}

void KeyingEngine::take_edges()
{
    // Edges of every source, put in the order they were read.
    struct Taken {
        PaddleSource::Edge edge;
        int source;
    };
    std::array<Taken, 64> taken;
    std::size_t count = 0;
    const int source_total = source_count.load(std::memory_order_acquire);
    for (int s = 0; s < source_total; ++s) {
        PaddleSource::Edge edge;
        while (count < taken.size() && sources[static_cast<std::size_t>(s)]->take(edge))
            taken[count++] = Taken{edge, s};
    }
    std::stable_sort(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(count),
                     [](const Taken& a, const Taken& b) { return a.edge.stamp < b.edge.stamp; });
    for (std::size_t i = 0; i < count; ++i) {
        const Taken& t = taken[i];
        source_levels[static_cast<std::size_t>(t.source) * 2] = t.edge.dot;
        source_levels[static_cast<std::size_t>(t.source) * 2 + 1] = t.edge.dash;
        bool dot = false;
        bool dash = false;
        for (int s = 0; s < source_total; ++s) {
            dot |= source_levels[static_cast<std::size_t>(s) * 2];
            dash |= source_levels[static_cast<std::size_t>(s) * 2 + 1];
        }
        if (dot == merged_dot && dash == merged_dash)
            continue;
        merged_dot = dot;
        merged_dash = dash;
        // Every edge lands the same fixed delay after it was read, never
        // before what is already made nor before an earlier edge.
        std::int64_t at = stream_clock.position_at(t.edge.stamp) + delay_samples;
        at = std::max({at, timeline.position(), last_edge_at});
        last_edge_at = at;
        timeline.edge(at, dot, dash, t.edge.stamp);
    }
}

void KeyingEngine::mix_scheduled(std::int16_t* mix, int frames, std::int64_t block_start)
{
    const std::int64_t block_end = block_start + frames;
    for (ScheduledSound& playing : *scheduled) {
        if (!playing.sound || playing.start >= block_end)
            continue;
        const std::int64_t offset = std::max<std::int64_t>(playing.start - block_start, 0);
        playing.sound->render(mix ? mix + offset : nullptr, static_cast<int>(frames - offset));
        if (playing.sound->finished()) {
            Command old;
            old.sound = std::move(playing.sound);
            retire(old);
            // Its last sample was made in this block; the end is told at the
            // block's end, the nearest the engine knows.
            sound_finished_at(playing.id, block_end);
        }
    }
}

void KeyingEngine::sound_finished_at(std::uint32_t id, std::int64_t position)
{
    if (id == 0)
        return;
    KeyingEvent event;
    event.kind = KeyingEvent::Kind::SoundFinished;
    event.position = position;
    event.sound = id;
    sink->keying_event(event);
}

// --- publisher -------------------------------------------------------------

void KeyingEngine::publish_pending()
{
    KeyingEvent event;
    while (events->pop(event)) {
        const auto route = static_cast<Route>(event.tag);
        switch (event.kind) {
        case KeyingEvent::Kind::ElementStarted:
            emit element_started(QChar::fromLatin1(event.symbol), event.time, route);
            break;
        case KeyingEvent::Kind::ElementEnded:
            emit element_ended(QChar::fromLatin1(event.symbol), event.time, route);
            break;
        case KeyingEvent::Kind::CharacterCompleted:
            emit character_completed(QString::fromLatin1(event.code, event.code_length), event.time,
                                     route);
            break;
        case KeyingEvent::Kind::WordSpace:
            emit word_space(event.time, route);
            break;
        case KeyingEvent::Kind::PaddlesChanged:
            emit paddles_changed(event.dot, event.dash, event.time);
            break;
        case KeyingEvent::Kind::SoundFinished:
            emit sound_finished(event.sound, event.time);
            break;
        }
    }
    Command old;
    while (retired->pop(old))
        old = Command{};
    emit events_published();
}

void KeyingEngine::publish_posted()
{
    // Cleared first: whatever the sound thread adds from here on is either
    // taken below or wakes another call.
    publish_queued.store(false, std::memory_order_release);
    publish_pending();
}

void KeyingEngine::start_publisher()
{
    if (!publisher)
        publisher = std::make_unique<Publisher>(*this);
}

void KeyingEngine::stop_publisher()
{
    publisher.reset();
}
