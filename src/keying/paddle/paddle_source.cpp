// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/paddle/paddle_source.h"

void PaddleSource::set(double stamp, bool dot, bool dash)
{
    if (dot == last.dot && dash == last.dash)
        return;
    Edge edge{stamp, dot, dash};
    // A full queue means the sound thread has stopped taking edges; the
    // levels are kept and handed in with the next change.
    if (!queue.push(edge))
        return;
    last = edge;
    if (wake)
        wake();
}
