// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a normal quit of the event loop, so a session
// logout or a service manager closes the program as the window's close
// button would: exit code 0, every object destroyed in order.
class TerminationWatcher : public QObject {
    Q_OBJECT
  public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

  private:
    void on_signal();

    QSocketNotifier* notifier = nullptr;
};
