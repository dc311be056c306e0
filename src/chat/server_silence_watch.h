// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// Tells when a connection counts as dead because the server has gone quiet.
// The client sends no keep-alive of its own, so silence only means something
// from a server known to talk regularly: the rule holds from the server's
// first ping on the connection, and from then on a silence of the limit
// without any frame fails the link. Times are seconds of any clock the
// caller keeps to; nothing here reads a clock or runs a timer.
class ServerSilenceWatch {
  public:
    static constexpr double DEFAULT_LIMIT_SECONDS = 25.0;

    explicit ServerSilenceWatch(double limit_seconds = DEFAULT_LIMIT_SECONDS) : limit(limit_seconds)
    {
    }

    // A new connection: the rule waits for a ping again.
    void reset();
    // Any frame (or any bytes) from the server at time now.
    void heard(double now);
    // A ping from the server at time now: arms the rule, and is heard too.
    void pinged(double now);

    // When the link counts as dead unless something is heard first; nothing
    // while no ping has come on this connection.
    std::optional<double> deadline() const;
    bool dead(double now) const;

  private:
    double limit;
    bool armed = false;
    double last_heard = 0.0;
};
