// SPDX-License-Identifier: GPL-3.0-or-later
// Faults, the long forms: the companion chat server killed and restarted 100
// times while the real program is connected (each time: when it listened
// again, when the program was online again, and how long the successful
// attempt took to connect), and the program started and sent SIGTERM 100
// times at different moments (chat reconnecting, connecting, online, game
// playback), with every exit code.
//   fault_bench [--restarts N] [--cycles N]
#include "server_restarts.h"
#include "start_exit_cycles.h"

#include <QCoreApplication>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Prints a summary even when the run reports an error, from whatever cycles were gathered. The
// flush after the heading shows it before the long run starts, also when the output is a pipe.
void restarts(int count)
{
    std::printf("Chat server killed and restarted %d times:\n", count);
    std::fflush(stdout);
    const ServerRestarts::Result r = ServerRestarts::run(count);
    double worst_online = 0, worst_connect = 0, worst_offline = 0, worst_listening = 0;
    double worst_beyond_connect = 0, sum_online = 0;
    int online = 0, connects_seen = 0;
    for (const ServerRestarts::Cycle& c : r.cycles) {
        // A negative time marks a cycle in which the program was not seen online again. It is left
        // out of all the figures, the offline and listening times included, and shows only as a
        // lower count.
        if (c.online_ms < 0)
            continue;
        ++online;
        sum_online += c.online_ms;
        worst_online = std::max(worst_online, c.online_ms);
        worst_offline = std::max(worst_offline, c.offline_ms);
        worst_listening = std::max(worst_listening, c.listening_ms);
        if (c.connect_ms >= 0) {
            ++connects_seen;
            worst_connect = std::max(worst_connect, c.connect_ms);
            // The difference is taken within each cycle before the maximum. With 900 ms online and
            // 300 ms connecting, then 1000 and 700, the worst is 600 ms, whereas subtracting the
            // two maxima would give 300.
            worst_beyond_connect = std::max(worst_beyond_connect, c.online_ms - c.connect_ms);
        }
    }
    if (!r.error.isEmpty())
        std::printf("  ERROR: %s\n", qPrintable(r.error));
    std::printf("  online again after %d of %d restarts\n", online, count);
    std::printf("  kill to online: mean %.0f ms, worst %.0f ms\n",
                online ? sum_online / online : 0.0, worst_online);
    std::printf("  connect time (\"connecting\" to online, seen in %d cycles): worst %.0f ms; "
                "kill to online less that cycle's connect time: worst %.0f ms\n",
                connects_seen, worst_connect, worst_beyond_connect);
    std::printf("  worst kill to the program offline %.0f ms; worst kill to the server listening "
                "again %.0f ms\n",
                worst_offline, worst_listening);
    std::printf("  program exit code %d%s\n", r.exit_code, r.crashed ? " (crashed)" : "");
    std::fflush(stdout);
}

// Tallies the cycles by kind and prints a line at once for each one that did not end by itself
// with exit code 0.
void cycles(int count)
{
    std::printf("Start and SIGTERM, %d cycles:\n", count);
    std::fflush(stdout);
    const StartExitCycles::Result r = StartExitCycles::run(count, 3);
    QMap<QString, int> runs, zero;
    double worst_quit = 0;
    for (const StartExitCycles::Cycle& c : r.cycles) {
        ++runs[c.kind];
        // A kind without a single good run gets no entry in this map; the lookup in the summary
        // then yields 0.
        if (c.ended && !c.crashed && c.exit_code == 0)
            ++zero[c.kind];
        else
            std::printf("  %s: exit code %d%s%s\n", qPrintable(c.kind), c.exit_code,
                        c.crashed ? " (crashed)" : "", c.ended ? "" : " (did not end)");
        worst_quit = std::max(worst_quit, c.quit_ms);
    }
    if (!r.error.isEmpty())
        std::printf("  ERROR: %s\n", qPrintable(r.error));
    // QMap iterates in key order, so the kinds come out sorted by name, not in the order they ran.
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        std::printf("  %-12s exit code 0 in %d of %d runs\n", qPrintable(it.key()),
                    zero.value(it.key()), it.value());
    std::printf("  slowest end after the signal: %.0f ms\n", worst_quit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int restart_count = 100, cycle_count = 100;
    // The bound guarantees that a value follows the option, so an option in last place is ignored
    // and its default of 100 stands.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--restarts") == 0)
            restart_count = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--cycles") == 0)
            cycle_count = std::atoi(argv[i + 1]);
    }
    // The two parts run one after the other, and the exit code is 0 whatever they found: the
    // results are in the printed text only.
    restarts(restart_count);
    cycles(cycle_count);
    return 0;
}
