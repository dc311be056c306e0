// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cluster_link.h"

// The link of a server that runs alone: there is no other instance to tell,
// and none ever speaks.
class LocalLink final : public ClusterLink {
    Q_OBJECT
  public:
    using ClusterLink::ClusterLink;

    void publish_relay(int, const QByteArray&) override {}
    void publish_counts(const QByteArray&) override {}
};
