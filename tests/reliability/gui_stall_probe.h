// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// Measures how long the GUI thread goes without running its event loop: a
// 1 ms timer on that thread, and the longest gap between two of its ticks.
// A gap is what a user would feel as a frozen window.
class GuiStallProbe final : public QObject {
    Q_OBJECT
  public:
    explicit GuiStallProbe(QObject* parent = nullptr);

    // The longest gap since the previous call (ms), and resets it.
    double take_interval_max_ms();
    double overall_max_ms() const { return overall_max_; }

  signals:
    void ticked();

  private:
    void tick();

    QTimer* timer_;
    QElapsedTimer clock_;
    qint64 last_ns_ = 0;
    double interval_max_ = 0;
    double overall_max_ = 0;
};
