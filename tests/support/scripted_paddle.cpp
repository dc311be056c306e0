#include "support/scripted_paddle.h"

#include <algorithm>

bool ScriptedPaddle::open()
{
    ++open_calls;
    opened = present;
    return opened;
}

int ScriptedPaddle::read(unsigned char* buffer, std::size_t length, int)
{
    if (!opened || !present)
        return -1;
    if (reports.empty())
        return 0;
    const std::deque<unsigned char> report = reports.front();
    reports.pop_front();
    const std::size_t n = std::min(length, report.size());
    std::copy_n(report.begin(), n, buffer);
    return static_cast<int>(n);
}

void ScriptedPaddle::close()
{
    ++close_calls;
    opened = false;
}

void ScriptedPaddle::press(bool dot, bool dash)
{
    reports.push_back({static_cast<unsigned char>(dot ? 1 : 0),
                       static_cast<unsigned char>(dash ? 1 : 0)});
}
