// SPDX-License-Identifier: GPL-3.0-or-later
#include "token_bucket.h"

#include <algorithm>

TokenBucket::TokenBucket(double rate_per_second, double burst, double now)
    : rate(rate_per_second), capacity(burst), tokens(burst), last(now)
{
}

bool TokenBucket::take(double now)
{
    // A clock that goes backwards must not drain or overfill the bucket.
    if (now > last) {
        tokens = std::min(capacity, tokens + (now - last) * rate);
        last = now;
    }
    if (tokens < 1.0)
        return false;
    tokens -= 1.0;
    return true;
}
