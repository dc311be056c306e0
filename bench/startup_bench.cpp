// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up time: from exec to the window being mapped, for the real program
// and for a bare Qt widgets window (bench/bare_window), taken in turns under
// one Xvfb so that both see the same machine, plus a trace of where the
// program's time goes (its start-up marks, see src/app/startup_trace.h).
//
//   startup_bench [--runs N] [--base PROGRAM]
//
// --base adds another build of the program (say, of an earlier commit) to
// the turns, for a before-and-after in the same run. The map is seen as the
// X server's MapNotify on the root window, watched over our own connection;
// the first two rounds warm the caches and are not counted. Beside the wall
// time, the CPU time the program's threads had used by then is given (from
// /proc/<pid>/task/*/schedstat): on a shared, loaded machine it says more
// about the program's own cost than the wall time does.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int WARM_UP_ROUNDS = 2;
constexpr int MAP_TIMEOUT_MS = 20000;
// After the map the program is left this long, so its marks after show()
// (the event loop running) are written before it is asked to end.
constexpr int AFTER_MAP_MS = 300;

double now_ms()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

pid_t spawn(const QStringList& argv, const QStringList& env, const QString& stdout_file,
            const QString& dir)
{
    std::vector<QByteArray> storage;
    std::vector<char*> args;
    std::vector<char*> envp;
    for (const QString& a : argv)
        storage.push_back(a.toLocal8Bit());
    for (const QString& e : env)
        storage.push_back(e.toLocal8Bit());
    for (int i = 0; i < argv.size(); ++i)
        args.push_back(storage[i].data());
    for (size_t i = argv.size(); i < storage.size(); ++i)
        envp.push_back(storage[i].data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = stdout_file.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const QByteArray cwd = dir.toLocal8Bit();
    posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An Xvfb of our own and a connection to it that sees every top-level map.
class XServer {
  public:
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const QString fd = QString::number(fds[1]);
        xvfb_ =
            spawn({QStringLiteral("/usr/bin/Xvfb"), QStringLiteral("-displayfd"), fd,
                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                  {QStringLiteral("PATH=/usr/bin:/bin")}, QStringLiteral("/dev/null"),
                  QStringLiteral("/"));
        close(fds[1]);
        char buffer[16] = {};
        const ssize_t n = xvfb_ > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
        close(fds[0]);
        if (n <= 0)
            return false;
        display_ = QStringLiteral(":") + QString::fromLatin1(buffer).trimmed();
        connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        return true;
    }

    ~XServer()
    {
        if (connection_)
            xcb_disconnect(connection_);
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }

    QString display() const { return display_; }

    // The moment a top-level window is mapped, or a negative number.
    double wait_for_map(pid_t child)
    {
        const double deadline = now_ms() + MAP_TIMEOUT_MS;
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (now_ms() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    continue;
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root_ && !map->override_redirect)
                    return now_ms();
            }
            if (waitpid(child, nullptr, WNOHANG) == child)
                return -1;
            poll(&fd, 1, 50);
        }
        return -1;
    }

  private:
    pid_t xvfb_ = -1;
    QString display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

// CPU time used so far by every thread of a process, in ms.
double cpu_ms(pid_t pid)
{
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            ns += file.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

struct Program {
    QString name;
    QString path;
    std::vector<double> map_ms;
    std::vector<double> cpu_ms;               // CPU time used when the window was mapped
    QMap<QString, std::vector<double>> marks; // from exec, by mark
    QStringList mark_order;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(q * static_cast<double>(values.size())))];
}

// One start: exec, map, a little time, SIGTERM. False if it never mapped.
bool run_once(XServer& x, Program& program, const QStringList& env, const QTemporaryDir& dir,
              bool counted)
{
    const QString log = dir.filePath(QStringLiteral("program.log"));
    const double start = now_ms();
    const pid_t pid = spawn({program.path}, env, log, QStringLiteral(KESTRUN_SOURCE_DIR));
    if (pid < 0)
        return false;
    const double mapped = x.wait_for_map(pid);
    const double cpu = cpu_ms(pid);
    if (mapped >= 0)
        usleep(AFTER_MAP_MS * 1000);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (mapped < 0)
        return false;
    if (!counted)
        return true;
    program.map_ms.push_back(mapped - start);
    program.cpu_ms.push_back(cpu);
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    static const QRegularExpression mark(QStringLiteral("^kestrun\\.startup: (\\d+) (.+)$"));
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = mark.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const QString what = match.captured(2);
        if (!program.mark_order.contains(what))
            program.mark_order << what;
        program.marks[what].push_back(match.captured(1).toDouble() / 1000.0 - start);
    }
    return true;
}

void print_trace(const Program& program)
{
    std::printf("\ntrace of %s, medians over the runs (ms from exec):\n", qPrintable(program.name));
    std::printf("  %-24s %9s %9s\n", "mark", "at", "step");
    std::vector<std::pair<double, QString>> rows;
    for (const QString& what : program.mark_order)
        rows.emplace_back(median(program.marks[what]), what);
    rows.emplace_back(median(program.map_ms), QStringLiteral("(window mapped)"));
    std::stable_sort(rows.begin(), rows.end());
    double before = 0;
    for (const auto& [at, what] : rows) {
        std::printf("  %-24s %9.1f %9.1f\n", qPrintable(what), at, at - before);
        before = at;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 20;
    std::vector<Program> programs{
        {QStringLiteral("bare"), QStringLiteral(BARE_WINDOW_BINARY), {}, {}, {}, {}},
        {QStringLiteral("kestrun"), QStringLiteral(KESTRUN_BINARY), {}, {}, {}, {}}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        if (option == QLatin1String("--runs"))
            runs = std::max(1, QString::fromLocal8Bit(argv[i + 1]).toInt());
        else if (option == QLatin1String("--base"))
            programs.push_back(
                {QStringLiteral("base"), QString::fromLocal8Bit(argv[i + 1]), {}, {}, {}, {}});
    }

    XServer x;
    if (!x.start()) {
        std::fprintf(stderr, "startup_bench: cannot start Xvfb or connect to it\n");
        return 1;
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("config/kestrun"));
    QDir(dir.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The chat aims at a port where nobody listens: a chat server that
    // happens to run on this machine would make the runs differ.
    QFile settings(dir.filePath(QStringLiteral("config/kestrun/Quorvel.conf")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nchat_server_url=wss://127.0.0.1:9/\n");
    settings.close();
    QStringList env{QStringLiteral("DISPLAY=") + x.display(),
                    QStringLiteral("QT_QPA_PLATFORM=xcb"),
                    QStringLiteral("XDG_CONFIG_HOME=") + dir.filePath(QStringLiteral("config")),
                    QStringLiteral("XDG_RUNTIME_DIR=") + dir.filePath(QStringLiteral("runtime")),
                    QStringLiteral("HOME=") + dir.path(),
                    QStringLiteral("PATH=/usr/bin:/bin"),
                    QStringLiteral("QT_LOGGING_RULES=kestrun.startup.debug=true"),
                    QStringLiteral("SDL_AUDIODRIVER=") +
                        qEnvironmentVariable("SDL_AUDIODRIVER", QStringLiteral("dummy"))};

    std::printf(
        "exec to window mapped, ms, under Xvfb %s, SDL audio %s; %d rounds after %d warm-up\n",
        qPrintable(x.display()), qPrintable(env.last().section('=', 1)), runs, WARM_UP_ROUNDS);
    std::printf("%5s", "round");
    for (const Program& program : programs)
        std::printf(" %9s", qPrintable(program.name));
    std::printf("\n");
    for (int round = -WARM_UP_ROUNDS; round < runs; ++round) {
        if (round >= 0)
            std::printf("%5d", round + 1);
        for (Program& program : programs) {
            if (!run_once(x, program, env, dir, round >= 0)) {
                std::fprintf(stderr, "\nstartup_bench: %s did not map a window\n",
                             qPrintable(program.path));
                return 1;
            }
            if (round >= 0)
                std::printf(" %9.1f", program.map_ms.back());
        }
        if (round >= 0)
            std::printf("\n");
        std::fflush(stdout);
    }

    std::printf("\nwall ms   %9s %9s %9s %9s   CPU ms: %9s %9s\n", "min", "median", "p90", "x bare",
                "median", "x bare");
    const double bare = median(programs[0].map_ms);
    const double bare_cpu = median(programs[0].cpu_ms);
    for (const Program& program : programs) {
        const double m = median(program.map_ms);
        const double c = median(program.cpu_ms);
        std::printf("%-8s  %9.1f %9.1f %9.1f %9.2f           %9.1f %9.2f\n",
                    qPrintable(program.name),
                    *std::min_element(program.map_ms.begin(), program.map_ms.end()), m,
                    quantile(program.map_ms, 0.9), m / bare, c, c / bare_cpu);
    }
    for (const Program& program : programs)
        if (!program.mark_order.isEmpty())
            print_trace(program);
    return 0;
}
