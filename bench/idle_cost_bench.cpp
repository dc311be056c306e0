// SPDX-License-Identifier: GPL-3.0-or-later
// Idle cost of the real program: CPU share of one core over 20 s (from the
// scheduler's nanosecond counts of each thread) and resident
// memory, with no paddle (the real hidapi, nothing plugged in) and with a
// paddle connected but untouched (the stand-in hidapi library), the chat kept
// offline; each thread's share by its name, which says what every timer and
// thread still awake costs; and the time from launch to the window being
// shown (under Xvfb, watched with xwininfo from x11-utils; skipped when either
// is missing).
//
//   idle_cost_bench [PROGRAM ...]   (default: the program built here)
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cstdio>

namespace {

// CPU seconds of every thread of the process, by thread id, with its name:
// the scheduler's own count in nanoseconds where the kernel keeps it (a
// thread that wakes once a second for 50 microseconds shows), else clock
// ticks (10 ms each: over 20 s one tick is 0.05 %).
QMap<QString, QPair<QString, double>> thread_seconds(qint64 pid)
{
    QMap<QString, QPair<QString, double>> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + "/" + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        const QString name = QString::fromLocal8Bit(text.mid(open + 1, close - open - 1));
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
        double seconds = ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
        QFile schedstat(tasks + "/" + tid + "/schedstat");
        if (schedstat.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const double ns = schedstat.readAll().split(' ').value(0).toDouble(&ok);
            if (ok)
                seconds = ns * 1e-9;
        }
        threads[tid] = {name, seconds};
    }
    return threads;
}

double rss_mb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QProcessEnvironment environment(const QTemporaryDir& dir, bool paddle, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    // The chat kept offline: nothing listens on the discard port.
    QDir().mkpath(dir.filePath("config/kestrun"));
    QFile settings(dir.filePath("config/kestrun/Quorvel.conf"));
    settings.open(QIODevice::WriteOnly);
    settings.write("[General]\nchat_server_url=wss://127.0.0.1:9/\n");
    settings.close();
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        env.insert("SDL_AUDIODRIVER", "dummy");
    if (display.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
    }
    if (paddle) {
        QFile script(dir.filePath("paddle.txt"));
        script.open(QIODevice::WriteOnly);
        script.write("0 plug\n");
        env.insert("LD_PRELOAD", FAKE_HIDAPI_LIBRARY);
        env.insert("FAKE_HIDAPI_SCRIPT", script.fileName());
    }
    return env;
}

void measure_idle(const QString& path, bool paddle, int seconds)
{
    QTemporaryDir dir;
    QProcess program;
    program.setProcessEnvironment(environment(dir, paddle, QString()));
    program.start(path, {});
    program.waitForStarted();
    QThread::sleep(3); // let start-up settle
    const auto threads_start = thread_seconds(program.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const auto threads_end = thread_seconds(program.processId());
    // The process's share: the sum of its threads' (precise) counts.
    double cpu = 0;
    for (auto it = threads_end.begin(); it != threads_end.end(); ++it)
        cpu += it.value().second - threads_start.value(it.key()).second;
    const double elapsed = wall.elapsed() / 1000.0;
    const double share = 100.0 * cpu / elapsed;
    std::printf("  %-34s CPU %.3f %% of one core, RSS %.1f MB\n",
                paddle ? "paddle connected, untouched:" : "no paddle:", share,
                rss_mb(program.processId()));
    // The main thread carries the window's timers; the others are named.
    for (auto it = threads_end.begin(); it != threads_end.end(); ++it) {
        const double used = it.value().second - threads_start.value(it.key()).second;
        if (used <= 0)
            continue;
        const bool main_thread = it.key().toLongLong() == program.processId();
        std::printf("      %-22s %.3f %%\n",
                    qPrintable(main_thread ? QStringLiteral("window's thread")
                                           : QStringLiteral("thread ") + it.value().first),
                    100.0 * used / elapsed);
    }
    program.terminate();
    program.waitForFinished();
}

void measure_start(const QString& path, int runs)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xwininfo").isEmpty()) {
        std::printf("  start to shown window: skipped (needs Xvfb and xwininfo)\n");
        return;
    }
    QProcess xvfb;
    xvfb.start("Xvfb", {":97", "-screen", "0", "1280x1024x24"});
    for (int i = 0; i < 50 && !QFile::exists("/tmp/.X11-unix/X97"); ++i)
        QThread::msleep(100);
    double total = 0, worst = 0;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        QProcess program;
        program.setProcessEnvironment(environment(dir, false, ":97"));
        QElapsedTimer timer;
        timer.start();
        program.start(path, {});
        double shown = -1;
        while (timer.elapsed() < 10000) {
            QProcess probe;
            QProcessEnvironment probe_env = QProcessEnvironment::systemEnvironment();
            probe_env.insert("DISPLAY", ":97");
            probe.setProcessEnvironment(probe_env);
            probe.start("xwininfo", {"-name", "Kestrun"});
            probe.waitForFinished();
            if (probe.readAllStandardOutput().contains("IsViewable")) {
                shown = timer.elapsed();
                break;
            }
        }
        total += shown;
        worst = std::max(worst, shown);
        program.terminate();
        program.waitForFinished();
    }
    std::printf("  start to shown window (%d runs): mean %.0f ms, worst %.0f ms\n", runs,
                total / runs, worst);
    xvfb.terminate();
    xvfb.waitForFinished();
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList programs;
    for (int i = 1; i < argc; ++i)
        programs << QString::fromLocal8Bit(argv[i]);
    if (programs.isEmpty())
        programs << QStringLiteral(KESTRUN_BINARY);
    for (const QString& program : programs) {
        std::printf("Idle cost of %s over 20 s:\n", qPrintable(program));
        measure_idle(program, false, 20);
        measure_idle(program, true, 20);
        measure_start(program, 5);
        std::fflush(stdout);
    }
    return 0;
}
