// SPDX-License-Identifier: GPL-3.0-or-later
// Keying timing of the real program, as heard: the program runs with the
// paddle simulated at the hidapi boundary (the stand-in library, preloaded,
// following a script) and SDL's disk driver writing exactly what the speakers
// would get; the recording is read back and every tone found in it. The
// preloaded disk_audio_shim paces that driver at the true sample rate, as a
// sound card is paced (SDL sleeps whole milliseconds between blocks, which
// would run the stream 16 % fast at 256 frames and 45 % at 128), and logs
// when each block was written.
//
//   keyer_timing_bench [--taps] [PROGRAM ...]   (default: the program built
//   here; --taps: the taps only)
//
// For each program given (e.g. this build and one of an earlier commit):
//  - a held dot paddle for 10 s at 5, 20 and 50 WPM: the error of every
//    onset-to-onset interval against 2 units and of every tone against
//    1 unit, in samples (44.1 per ms); again with the window's thread held
//    100 ms at every element (KESTRUN_GUI_STALL_MS; a program from before
//    the keying engine, which starts every sidetone from the window's thread,
//    is held there by the preloaded window_stall_shim instead);
//  - 50 taps from rest at random phases: the delay from each press to its
//    onset being made, p1 / p50 / p99 and the spread p99 - p1, with the
//    256-frame buffer and with a 128-frame one (KESTRUN_AUDIO_FRAMES; a build
//    without it keeps 256, and the block size written is printed). A press
//    is the moment the stand-in hands its report to the program (and, for
//    comparison, the moment the script made it readable, which adds the
//    reader's wake-up); an onset is made when the block that carries it is
//    written, plus its place in that block at 44,100 samples a second, and
//    played when that block starts playing on the paced driver, plus the same;
//  - 10 taps 3.5 s apart, each after the sound device has rested (it does
//    after 2 s of quiet), the same figures for the first press after a rest.
// Figures only; nothing is asserted.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double RATE = 44100.0;

// One block written by the disk driver: when, which samples, and when it
// starts playing on the paced driver (a block after the one before it).
struct Write {
    double time;
    std::int64_t first;
    std::int64_t samples;
    double plays;
};

// A report handed to the program by the hidapi stand-in.
struct Handover {
    double time;
    bool dot;
};

struct Recording {
    std::vector<std::int16_t> samples;
    std::vector<Write> writes;
    std::vector<Handover> handovers;
    double script_zero = 0.0;
};

std::vector<QList<QByteArray>> lines_of(const QString& path)
{
    std::vector<QList<QByteArray>> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.push_back(line.simplified().split(' '));
    return out;
}

// Runs the program for `seconds` with the script and extra environment, and
// keeps the disk driver's recording, when each block was written and when
// each report was handed over.
Recording record(const QString& program, const QByteArray& script, int wpm,
                 const QStringList& extra_env, double seconds)
{
    Recording out;
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("config/kestrun"));
    QFile settings(dir.filePath("config/kestrun/Quorvel.conf"));
    settings.open(QIODevice::WriteOnly);
    // The chat kept offline: nothing listens on the discard port.
    settings.write("[General]\nwpm=" + QByteArray::number(wpm) +
                   "\nchat_server_url=wss://127.0.0.1:9/\n");
    settings.close();
    QFile script_file(dir.filePath("paddle.txt"));
    script_file.open(QIODevice::WriteOnly);
    script_file.write(script);
    script_file.close();
    QDir().mkpath(dir.filePath("runtime"));
    QFile::setPermissions(dir.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString raw = dir.filePath("out.raw");
    const QString start_file = dir.filePath("start.txt");
    const QString write_log = dir.filePath("writes.txt");
    const QString handover_log = dir.filePath("handovers.txt");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", raw);
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("LD_PRELOAD", QStringLiteral(FAKE_HIDAPI_LIBRARY ":" DISK_AUDIO_SHIM));
    env.insert("FAKE_HIDAPI_SCRIPT", script_file.fileName());
    env.insert("FAKE_HIDAPI_START_FILE", start_file);
    env.insert("FAKE_HIDAPI_REPORT_LOG", handover_log);
    env.insert("DISK_AUDIO_WRITE_LOG", write_log);
    env.insert("DISK_AUDIO_REAL_TIME", "1");
    for (const QString& pair : extra_env) {
        const QString name = pair.section('=', 0, 0);
        const QString value = pair.section('=', 1);
        // Preloaded libraries go after the stand-ins.
        env.insert(name, name == "LD_PRELOAD" ? env.value(name) + ":" + value : value);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    process.waitForStarted();
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    process.terminate();
    process.waitForFinished(10000);
    QFile file(raw);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        out.samples.resize(static_cast<std::size_t>(bytes.size() / 2));
        std::memcpy(out.samples.data(), bytes.constData(), out.samples.size() * 2);
    }
    std::int64_t first = 0;
    for (const QList<QByteArray>& fields : lines_of(write_log)) {
        const std::int64_t samples = fields.value(1).toLongLong() / 2;
        out.writes.push_back(
            {fields.value(0).toDouble(), first, samples, fields.value(2).toDouble()});
        first += samples;
    }
    for (const QList<QByteArray>& fields : lines_of(handover_log))
        out.handovers.push_back({fields.value(0).toDouble(), fields.value(1).toInt() != 0});
    QFile start(start_file);
    if (start.open(QIODevice::ReadOnly))
        out.script_zero = start.readAll().trimmed().toDouble();
    return out;
}

struct Tone {
    std::int64_t onset; // the tone's first sample (a sine starting at zero)
    std::int64_t length;
};

// Tones: runs of sound, a few zero samples inside one (a zero crossing) kept.
std::vector<Tone> tones(const std::vector<std::int16_t>& s)
{
    std::vector<Tone> out;
    const auto n = static_cast<std::int64_t>(s.size());
    std::int64_t i = 0;
    while (i < n) {
        while (i < n && s[static_cast<std::size_t>(i)] == 0)
            ++i;
        if (i >= n)
            break;
        const std::int64_t first = i;
        std::int64_t last = i;
        while (i < n) {
            if (s[static_cast<std::size_t>(i)] != 0)
                last = i;
            else if (i - last > 16)
                break;
            ++i;
        }
        out.push_back({first - 1, last - first + 2});
    }
    return out;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const auto k =
        static_cast<std::size_t>(std::lround(p / 100.0 * static_cast<double>(v.size() - 1)));
    return v[k];
}

double worst_abs(const std::vector<double>& v)
{
    double w = 0;
    for (double x : v)
        w = std::max(w, std::fabs(x));
    return w;
}

void held(const QString& program, int wpm, bool stall)
{
    const QByteArray script = "0 plug\n1500 1 0\n11500 0 0\n";
    const QStringList env =
        stall ? QStringList{"KESTRUN_GUI_STALL_MS=100", "KESTRUN_SHIM_STALL_MS=100",
                            QStringLiteral("LD_PRELOAD=") + WINDOW_STALL_SHIM}
              : QStringList{};
    const Recording r = record(program, script, wpm, env, 13.0);
    const auto unit = static_cast<std::int64_t>(RATE * 1.2 / wpm);
    std::vector<double> intervals, lengths;
    const std::vector<Tone> found = tones(r.samples);
    for (std::size_t k = 0; k < found.size(); ++k) {
        lengths.push_back(static_cast<double>(found[k].length - unit));
        if (k > 0)
            intervals.push_back(
                static_cast<double>(found[k].onset - found[k - 1].onset - 2 * unit));
    }
    std::printf("  held dot, %2d WPM%s: %3zu tones; interval - 2 units: p50 %+.1f, p99 %+.1f, "
                "max |e| %.0f samples (%.2f ms); tone - 1 unit: max |e| %.0f samples\n",
                wpm, stall ? ", window held 100 ms/element" : "", found.size(),
                percentile(intervals, 50), percentile(intervals, 99), worst_abs(intervals),
                worst_abs(intervals) / RATE * 1000, worst_abs(lengths));
}

// When a sample was made (its block written) or played, plus its place in
// the block at the sample rate.
double sample_time(const Recording& r, std::int64_t sample, bool played)
{
    auto block = std::upper_bound(r.writes.begin(), r.writes.end(), sample,
                                  [](std::int64_t s, const Write& w) { return s < w.first; });
    if (block == r.writes.begin())
        return NAN;
    --block;
    return (played ? block->plays : block->time) +
           static_cast<double>(sample - block->first) / RATE;
}

// The block size most writes had.
std::int64_t usual_block(const Recording& r)
{
    std::vector<std::int64_t> sizes;
    for (const Write& w : r.writes)
        sizes.push_back(w.samples);
    if (sizes.empty())
        return 0;
    const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    return *middle;
}

void print_delays(const char* what, const std::vector<double>& delays)
{
    const double p1 = percentile(delays, 1), p99 = percentile(delays, 99);
    std::printf("      %-38s %2zu taps: p1 %6.2f, p50 %6.2f, p99 %6.2f, max %6.2f ms; "
                "spread p99-p1 %5.2f ms\n",
                what, delays.size(), p1, percentile(delays, 50), p99, percentile(delays, 100),
                p99 - p1);
}

// Taps of the dot paddle from rest, `count` of them `spacing_ms` apart plus
// a random phase of up to 50 ms.
void taps(const QString& program, int frames, int count, double spacing_ms)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> phase(0.0, 50.0);
    QByteArray script = "0 plug\n";
    std::vector<double> presses;
    const double first_ms = std::max(1500.0, spacing_ms);
    for (int i = 0; i < count; ++i) {
        const double at = first_ms + i * spacing_ms + phase(random);
        presses.push_back(at);
        script += QByteArray::number(at, 'f', 3) + " 1 0\n" + QByteArray::number(at + 20, 'f', 3) +
                  " 0 0\n";
    }
    const QStringList env{QStringLiteral("KESTRUN_AUDIO_FRAMES=%1").arg(frames)};
    const Recording r =
        record(program, script, 20, env, (first_ms + count * spacing_ms) / 1000.0 + 1.5);
    std::vector<Tone> found = tones(r.samples);
    std::vector<double> made_from_handover, made_from_script, played_from_handover;
    for (double at : presses) {
        const double scripted = r.script_zero + at / 1000.0;
        // This press's report: the first press handed over once it was due.
        auto handover =
            std::find_if(r.handovers.begin(), r.handovers.end(),
                         [&](const Handover& h) { return h.dot && h.time >= scripted; });
        if (handover == r.handovers.end() || handover->time > scripted + 0.2)
            continue;
        // Its onset: the first made after it; one made a little before is
        // taken too, as a fault of the reference would show so.
        auto onset = std::find_if(found.begin(), found.end(), [&](const Tone& t) {
            return sample_time(r, t.onset, false) >= handover->time - 0.005;
        });
        if (onset == found.end())
            continue;
        const double made = sample_time(r, onset->onset, false);
        if (made > handover->time + 0.2)
            continue;
        made_from_handover.push_back((made - handover->time) * 1000.0);
        made_from_script.push_back((made - scripted) * 1000.0);
        played_from_handover.push_back((sample_time(r, onset->onset, true) - handover->time) *
                                       1000.0);
    }
    std::printf("  %d taps from rest %.1f s apart, %d-frame buffer asked, %lld-frame blocks:\n",
                count, spacing_ms / 1000.0, frames, static_cast<long long>(usual_block(r)));
    // How late each block was written against the card's asking for it (one
    // block before it plays): the sound thread's own lateness, in every
    // "made" figure.
    std::vector<double> late;
    for (std::size_t i = 1; i < r.writes.size(); ++i)
        late.push_back((r.writes[i].time - (r.writes[i].plays - r.writes[i - 1].samples / RATE)) *
                       1000.0);
    std::printf("      blocks written late against the card: p50 %.2f, p99 %.2f, max %.2f ms\n",
                percentile(late, 50), percentile(late, 99), percentile(late, 100));
    print_delays("made, from the report handed over:", made_from_handover);
    print_delays("made, from the report made readable:", made_from_script);
    print_delays("played, from the report handed over:", played_from_handover);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList programs = app.arguments().mid(1);
    bool taps_only = false;
    if (programs.value(0) == "--taps") {
        taps_only = true;
        programs.removeFirst();
    }
    if (programs.isEmpty())
        programs << QStringLiteral(KESTRUN_BINARY);
    for (const QString& program : programs) {
        std::printf("%s\n", qPrintable(program));
        if (!taps_only) {
            for (int wpm : {5, 20, 50})
                held(program, wpm, false);
            for (int wpm : {5, 20, 50})
                held(program, wpm, true);
        }
        taps(program, 256, 50, 400);
        taps(program, 128, 50, 400);
        // Each after the sound device has rested (it does after 2 s of quiet).
        taps(program, 256, 10, 3500);
        std::fflush(stdout);
    }
    return 0;
}
