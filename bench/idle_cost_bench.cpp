// Idle cost of the real program: CPU share of one core over 20 s and resident
// memory, with no paddle (the real hidapi, nothing plugged in) and with a
// paddle connected but untouched (the stand-in hidapi library), and the time
// from launch to the window being shown (under Xvfb, watched with xwininfo
// from x11-utils; skipped when either is missing).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cstdio>

namespace {

double cpu_seconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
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

void measure_idle(bool paddle, int seconds)
{
    QTemporaryDir dir;
    QProcess program;
    program.setProcessEnvironment(environment(dir, paddle, QString()));
    program.start(KESTRUN_BINARY, {});
    program.waitForStarted();
    QThread::sleep(3); // let start-up settle
    const double cpu_start = cpu_seconds(program.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double cpu = cpu_seconds(program.processId()) - cpu_start;
    const double share = 100.0 * cpu / (wall.elapsed() / 1000.0);
    std::printf("  %-34s CPU %.2f %% of one core, RSS %.1f MB\n",
                paddle ? "paddle connected, untouched:" : "no paddle:", share,
                rss_mb(program.processId()));
    program.terminate();
    program.waitForFinished();
}

void measure_start(int runs)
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
        program.start(KESTRUN_BINARY, {});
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

int main()
{
    std::printf("Idle cost of kestrun over 20 s:\n");
    measure_idle(false, 20);
    measure_idle(true, 20);
    measure_start(5);
    return 0;
}
