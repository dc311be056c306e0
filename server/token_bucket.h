// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A client's allowance of messages: it fills at a steady rate up to a
// capacity, and each message takes one token. Times are passed in (seconds on
// any monotonic scale), so the limit is exact under test.
class TokenBucket {
  public:
    TokenBucket(double rate_per_second, double capacity, double now);

    // Takes one token if there is one; false means the message is over the limit.
    bool take(double now);

  private:
    double rate;
    double capacity;
    double tokens;
    double last;
};
