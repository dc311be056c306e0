// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program that plays through SDL's disk driver (the file
// named by SDL_DISKAUDIOFILE), to make that driver a timing reference:
//  - every block it writes is logged to DISK_AUDIO_WRITE_LOG as a line
//    "<seconds on the monotonic clock> <bytes> <seconds it starts playing>",
//    taken as the block is handed over, so a sample is made at the time of
//    the write that carried it plus its place in that block at 44,100 a
//    second, and played at the block's start plus the same;
//  - with DISK_AUDIO_REAL_TIME=1 the driver's sleep between blocks (whole
//    milliseconds: 5 for a 5.8 ms block of 256 frames, 2 for 2.9 ms) is
//    replaced by a sleep until only one block written is left to play at
//    44,100 samples a second, so the stream advances as a sound card's
//    with two blocks of buffer does, and not 16 % (256 frames) or 45 % (128)
//    faster. A block written after all before it have played (the program
//    stopped asking for a while) starts playing as it is written, as a card
//    starts again after running dry.
// Only the thread that writes the file is paced; nothing else is touched.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double SAMPLE_RATE = 44100.0;
constexpr double BYTES_PER_SAMPLE = 2.0; // signed 16-bit mono

std::atomic<FILE*> tracked{nullptr};
thread_local bool writer_thread = false;
// Written by the writer thread only: when the first sample played (moved on
// by every time the card ran dry), what was written, and the last block's length.
double play_zero = -1.0;
double bytes_written = 0.0;
double block_seconds = 0.0;

double monotonic_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool is_disk_file(const char* path)
{
    const char* wanted = std::getenv("SDL_DISKAUDIOFILE");
    return path && wanted && std::strcmp(path, wanted) == 0;
}

template <typename Function> Function next_symbol(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

double seconds_of(double bytes)
{
    return bytes / BYTES_PER_SAMPLE / SAMPLE_RATE;
}

void log_write(double at, std::size_t bytes, double plays_at)
{
    static const int log = [] {
        const char* path = std::getenv("DISK_AUDIO_WRITE_LOG");
        return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    if (log < 0)
        return;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%.9f %zu %.9f\n", at, bytes, plays_at);
    if (length > 0) {
        [[maybe_unused]] const ssize_t ignored =
            ::write(log, line, static_cast<std::size_t>(length));
    }
}

bool real_time()
{
    const char* value = std::getenv("DISK_AUDIO_REAL_TIME");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace

extern "C" FILE* fopen(const char* path, const char* mode)
{
    using Open = FILE* (*)(const char*, const char*);
    static const auto next = next_symbol<Open>("fopen");
    FILE* file = next(path, mode);
    if (file && is_disk_file(path))
        tracked.store(file);
    return file;
}

extern "C" FILE* fopen64(const char* path, const char* mode)
{
    using Open = FILE* (*)(const char*, const char*);
    static const auto next = next_symbol<Open>("fopen64");
    FILE* file = next(path, mode);
    if (file && is_disk_file(path))
        tracked.store(file);
    return file;
}

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, FILE* file)
{
    using Write = std::size_t (*)(const void*, std::size_t, std::size_t, FILE*);
    static const auto next = next_symbol<Write>("fwrite");
    if (file != tracked.load())
        return next(data, size, count, file);
    const double at = monotonic_now();
    const std::size_t written = next(data, size, count, file);
    writer_thread = true;
    // Everything written before has played by `drained`: the card ran dry
    // and this block starts playing now.
    const double drained = play_zero + seconds_of(bytes_written);
    if (play_zero < 0)
        play_zero = at;
    else if (at > drained)
        play_zero += at - drained;
    const double plays_at = play_zero + seconds_of(bytes_written);
    bytes_written += static_cast<double>(written * size);
    block_seconds = seconds_of(static_cast<double>(written * size));
    log_write(at, written * size, plays_at);
    return written;
}

extern "C" int nanosleep(const timespec* request, timespec* remaining)
{
    using Sleep = int (*)(const timespec*, timespec*);
    static const auto next = next_symbol<Sleep>("nanosleep");
    if (!writer_thread || !real_time())
        return next(request, remaining);
    // Until one block is left to play; the next block is asked then.
    const double due = play_zero + seconds_of(bytes_written) - block_seconds;
    timespec until{};
    until.tv_sec = static_cast<time_t>(due);
    until.tv_nsec = static_cast<long>((due - static_cast<double>(until.tv_sec)) * 1e9);
    int result = 0;
    while ((result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr)) == EINTR) {
    }
    if (remaining)
        *remaining = timespec{};
    return result == 0 ? 0 : -1;
}
