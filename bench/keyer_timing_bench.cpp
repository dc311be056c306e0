// SPDX-License-Identifier: GPL-3.0-or-later
// Keying timing of the real program, as heard: the program runs with the
// paddle simulated at the hidapi boundary (the stand-in library, preloaded,
// following a script) and SDL's disk driver writing exactly what the speakers
// would get; the recording is read back and every tone found in it.
//
//   keyer_timing_bench [PROGRAM ...]   (default: the program built here)
//
// For each program given (e.g. this build and one of an earlier commit):
//  - a held dot paddle for 10 s at 5, 20 and 50 WPM: the error of every
//    onset-to-onset interval against 2 units and of every tone against
//    1 unit, in samples (44.1 per ms); again with the window's thread held
//    100 ms at every element (KESTRUN_GUI_STALL_MS; a program from before
//    the keying engine, which starts every sidetone from the window's thread,
//    is held there by the preloaded window_stall_shim instead);
//  - 50 taps from rest at random phases: the delay from each press (its
//    scripted time, on the monotonic clock the stand-in shares) to its
//    onset on the stream's timeline (the recording's growth over time,
//    fitted by a line around each tap), p1 / p50 / p99 and the spread
//    p99 - p1, with the 256-frame buffer and with a 128-frame one
//    (KESTRUN_AUDIO_FRAMES; a build without it keeps 256).
// Figures only; nothing is asserted.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr double RATE = 44100.0;

double monotonic_now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Recording {
    std::vector<std::int16_t> samples;
    std::vector<std::pair<double, double>> growth; // (monotonic time, samples written)
    double script_zero = 0.0;
};

// Runs the program for `seconds` with the script and extra environment, and
// keeps the disk driver's recording and how it grew.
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

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", raw);
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("LD_PRELOAD", FAKE_HIDAPI_LIBRARY);
    env.insert("FAKE_HIDAPI_SCRIPT", script_file.fileName());
    env.insert("FAKE_HIDAPI_START_FILE", start_file);
    for (const QString& pair : extra_env) {
        const QString name = pair.section('=', 0, 0);
        const QString value = pair.section('=', 1);
        // Preloaded libraries go after the hidapi stand-in.
        env.insert(name, name == "LD_PRELOAD" ? env.value(name) + ":" + value : value);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    process.waitForStarted();
    const double until = monotonic_now() + seconds;
    while (monotonic_now() < until) {
        const double size = static_cast<double>(QFileInfo(raw).size()) / 2.0;
        out.growth.emplace_back(monotonic_now(), size);
        QThread::usleep(1000);
    }
    process.terminate();
    process.waitForFinished(10000);
    QFile file(raw);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        out.samples.resize(static_cast<std::size_t>(bytes.size() / 2));
        std::memcpy(out.samples.data(), bytes.constData(), out.samples.size() * 2);
    }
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

// The stream's position at steady time t, from the recording's growth within
// a second either side, fitted by a line.
double position_at(const Recording& r, double t)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [time, size] : r.growth) {
        if (std::fabs(time - t) > 1.0 || size <= 0)
            continue;
        const double x = time - t;
        n += 1;
        sx += x;
        sy += size;
        sxx += x * x;
        sxy += x * size;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return (sy - slope * sx) / n;
}

void taps(const QString& program, int frames)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> phase(0.0, 50.0);
    QByteArray script = "0 plug\n";
    std::vector<double> presses;
    for (int i = 0; i < 50; ++i) {
        const double at = 1500.0 + i * 400.0 + phase(random);
        presses.push_back(at);
        script += QByteArray::number(at, 'f', 3) + " 1 0\n" + QByteArray::number(at + 20, 'f', 3) +
                  " 0 0\n";
    }
    const QStringList env{QStringLiteral("KESTRUN_AUDIO_FRAMES=%1").arg(frames)};
    const Recording r = record(program, script, 20, env, 1.5 + 50 * 0.4 + 1.5);
    const std::vector<Tone> found = tones(r.samples);
    std::vector<double> delays;
    for (double at : presses) {
        const double press = r.script_zero + at / 1000.0;
        const double position = position_at(r, press);
        auto next = std::find_if(found.begin(), found.end(), [&](const Tone& t) {
            return static_cast<double>(t.onset) >= position - 441;
        });
        if (next == found.end())
            continue;
        delays.push_back((static_cast<double>(next->onset) - position) / RATE * 1000.0);
    }
    const double p1 = percentile(delays, 1), p99 = percentile(delays, 99);
    std::printf("  50 taps from rest, %3d-frame buffer: %zu onsets; press to onset p1 %.2f, "
                "p50 %.2f, p99 %.2f ms; spread p99-p1 %.2f ms\n",
                frames, delays.size(), p1, percentile(delays, 50), p99, p99 - p1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList programs = app.arguments().mid(1);
    if (programs.isEmpty())
        programs << QStringLiteral(KESTRUN_BINARY);
    for (const QString& program : programs) {
        std::printf("%s\n", qPrintable(program));
        for (int wpm : {5, 20, 50})
            held(program, wpm, false);
        for (int wpm : {5, 20, 50})
            held(program, wpm, true);
        taps(program, 256);
        taps(program, 128);
        std::fflush(stdout);
    }
    return 0;
}
