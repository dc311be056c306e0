// SPDX-License-Identifier: GPL-3.0-or-later
#include "token_bucket.h"

#include <algorithm>

TokenBucket::TokenBucket(double rate_per_second, double capacity, double now)
    : rate_(rate_per_second), capacity_(capacity), tokens_(capacity), last_(now)
{
}

bool TokenBucket::take(double now)
{
    // A clock that goes backwards must not drain or overfill the bucket.
    if (now > last_) {
        tokens_ = std::min(capacity_, tokens_ + (now - last_) * rate_);
        last_ = now;
    }
    if (tokens_ < 1.0)
        return false;
    tokens_ -= 1.0;
    return true;
}
