#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Runs the event loop until `done` holds or `seconds` have passed; false on the deadline. The
// window benchmarks wait on frames and on the scan this way, never by sleeping. The loop blocks
// between events as the application's own does (processEvents with a time limit ignores
// WaitForMoreEvents and returns at once: that loop spun a core, which on a two-core machine
// took half the processor from the scan it timed); a 5 ms timer wakes it to look at `done`.
inline bool runUntil(const std::function<bool()>& done, int seconds) {
    const QDeadlineTimer deadline(seconds * 1000);
    QTimer wake;
    wake.setInterval(5);
    wake.start();
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
