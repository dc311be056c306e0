// SPDX-License-Identifier: GPL-3.0-or-later
// The band scene renderer on the sound thread's terms:
//  - the cost of ten stations with QSB and flutter, noise, QRN and the
//    receiver's filter, rendered in 256-frame blocks at 44.1 kHz, as a share
//    of one core (CPU time per second of audio), beside the cost of making
//    the scene and of the clean sound of one station;
//  - the SNR measured back from the sound (tests/support/band_measure.h)
//    at -10, 0 and +10 dB, open and behind a 500 Hz filter.
//   scene_bench [--seconds N]   (audio rendered per figure, default 60)
#include "band/scene.h"
#include "band/scene_renderer.h"
#include "support/band_measure.h"

#include <QCoreApplication>
#include <QStringList>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int BLOCK = 256;

double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Ten stations on one band: the wanted one with a hand fist and nine
// callers around it, all fading.
Scene crowded_band(double seconds)
{
    Scene scene;
    scene.noise = true;
    scene.snr_db = 3;
    scene.qrn_per_second = 3;
    scene.filter_width_hz = 500;
    scene.tail_s = seconds;
    scene.seed = 2024;
    for (int i = 0; i < 10; ++i) {
        Station station;
        station.text = i == 0 ? QStringLiteral("CQ CQ DE PY2XYZ PY2XYZ <AR> K")
                              : QStringLiteral("CQ TEST K%1ABC K%1ABC TEST").arg(i);
        station.wpm = 20 + 2.5 * i;
        station.pitch_hz = 600 + (i % 2 == 0 ? 1 : -1) * 30.0 * i;
        station.level_db = -0.5 * i;
        station.start_s = 0.2 * i;
        station.qsb_bandwidth_hz = 0.3;
        station.flutter_hz = i % 3 == 0 ? 10 : 0;
        station.fist = i == 0 ? Fist::typical(Fist::Kind::Hand) : Fist();
        station.repeat = i > 0;
        scene.stations.push_back(station);
    }
    return scene;
}

struct Cost {
    double making_ms = 0;
    double audio_seconds = 0;
    double cpu_seconds = 0;
    double p99_block_us = 0;
    double worst_block_us = 0;
};

Cost measure(const Scene& scene)
{
    Cost cost;
    const double before_making = thread_cpu_seconds();
    SceneRenderer renderer(scene);
    cost.making_ms = (thread_cpu_seconds() - before_making) * 1e3;
    std::vector<std::int16_t> mix(BLOCK, 0);
    std::vector<double> blocks;
    blocks.reserve(static_cast<std::size_t>(renderer.length() / BLOCK + 1));
    const double start = thread_cpu_seconds();
    while (!renderer.finished()) {
        const double block_start = thread_cpu_seconds();
        renderer.render(mix.data(), BLOCK);
        blocks.push_back((thread_cpu_seconds() - block_start) * 1e6);
    }
    cost.cpu_seconds = thread_cpu_seconds() - start;
    cost.audio_seconds = static_cast<double>(renderer.length()) / RATE;
    std::sort(blocks.begin(), blocks.end());
    cost.p99_block_us = blocks[blocks.size() * 99 / 100];
    cost.worst_block_us = blocks.back();
    return cost;
}

void print_cost(const char* what, const Cost& cost)
{
    std::printf("%-46s %7.1f s %7.3f s %8.2f %% %8.1f us %8.1f us %7.2f ms\n", what,
                cost.audio_seconds, cost.cpu_seconds, 100 * cost.cpu_seconds / cost.audio_seconds,
                cost.p99_block_us, cost.worst_block_us, cost.making_ms);
}

void costs(double seconds)
{
    std::printf("Rendering cost, %d-frame blocks at %d Hz (CPU of this thread)\n", BLOCK, RATE);
    std::printf("(a block is %.1f ms of audio)\n", 1e3 * BLOCK / RATE);
    std::printf("%-46s %9s %9s %10s %11s %11s %10s\n", "scene", "audio", "CPU", "of a core",
                "block p99", "worst", "making");
    print_cost("10 stations, QSB, flutter, noise, QRN, filter", measure(crowded_band(seconds)));

    Scene quiet = crowded_band(seconds);
    quiet.noise = false;
    quiet.qrn_per_second = 0;
    quiet.filter_width_hz = 0;
    print_cost("the same 10 stations alone", measure(quiet));

    Scene clean;
    Station one;
    one.text = QStringLiteral("PARIS PARIS PARIS");
    one.shaped_edges = false;
    clean.stations = {one};
    clean.tail_s = seconds;
    print_cost("one clean station", measure(clean));
}

void snr_figures()
{
    std::printf("\nSNR measured back (stated -> measured, dB), a 12 WPM station at 600 Hz\n");
    std::printf("%8s %12s %20s\n", "stated", "open", "500 Hz filter");
    for (const double snr : {-10.0, 0.0, 10.0}) {
        Station station;
        station.text = QStringLiteral("CQ TEST DE K1ABC K1ABC");
        station.wpm = 12;
        Scene scene;
        scene.stations = {station};
        scene.noise = true;
        scene.snr_db = snr;
        scene.seed = 99;
        const double open = BandMeasure::measured_snr_db(scene);
        scene.filter_width_hz = 500;
        const double filtered = BandMeasure::measured_snr_db(scene, 50, 0.02);
        std::printf("%8.1f %12.2f %20.2f\n", snr, open, filtered);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--seconds")));
    const double seconds = at > 0 && at + 1 < args.size() ? args[at + 1].toDouble() : 60;
    costs(std::max(1.0, seconds));
    snr_figures();
    return 0;
}
