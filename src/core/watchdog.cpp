/*
 * A QTimer on the owning thread stamps lastBeatMs_ with the monotonic time every period and
 * refreshes the EmergencyRestart's date. A thread of the watchdog's own wakes every period and
 * fires when that stamp is older than the timeout. Firing writes one of two lines prepared in the
 * constructor, starts a fresh copy unless the program is ending, and ends the process with
 * _exit(0). The destructor sets stopping_ under the mutex, wakes the thread and joins it.
 * programEnding stops the heartbeat, which leaves only the ending path.
 */
#include "core/watchdog.h"

#include "brevutil/monotonicclock.h"
#include <algorithm>
#include <unistd.h>

QString Watchdog::stallLine(std::chrono::milliseconds timeout) {
    return QStringLiteral("Watchdog: the board did not answer for %1 s and is restarted")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
}

std::chrono::milliseconds Watchdog::configuredTimeout() {
    bool ok = false;
    // A value that is not a number, or is below 1, falls back to 30 s.
    const int seconds = qEnvironmentVariableIntValue("TAVOREL_WATCHDOG_SECONDS", &ok);
    if (ok && seconds >= 1)
        return std::chrono::seconds(seconds);
    return std::chrono::seconds(30);
}

Watchdog::Watchdog(EmergencyRestart& restart, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), restart_(restart), timeout_(timeout),
      period_(std::clamp<std::chrono::milliseconds>(timeout / 6, std::chrono::milliseconds(100),
                                                    std::chrono::milliseconds(5000))),
      lastBeatMs_(monotonicMs()) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    // Both lines are formatted here, so fire formats nothing and allocates nothing while another
    // thread may hold the heap's lock.
    stallText_ = stallLine(timeout).toStdString();
    endingText_ = QStringLiteral("Watchdog: the board did not end within %1 s of its close and is "
                                 "ended")
                      .arg(seconds)
                      .toStdString();
    restart_.refreshDate();

    heartbeat_.setInterval(period_);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { beat(); });
    heartbeat_.start();
    // The thread starts last, once period_, both texts and lastBeatMs_ are set, because watch
    // reads all of them.
    thread_ = std::thread([this] { watch(); });
}

Watchdog::~Watchdog() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Watchdog::programEnding() {
    heartbeat_.stop();
    // Resets the age, so the close gets a full timeout before fire ends the process.
    lastBeatMs_.store(monotonicMs());
    restart_.programEnding();
}

void Watchdog::beat() {
    lastBeatMs_.store(monotonicMs());
    restart_.refreshDate();
}

void Watchdog::watch() {
    std::int64_t lastCheck = monotonicMs();
    std::unique_lock lock(mutex_);
    for (;;) {
        // With the predicate, wait_for returns true only when stopping_ is set; a plain timeout
        // returns false, and a check follows.
        if (wake_.wait_for(lock, period_, [this] { return stopping_; }))
            return;
        const std::int64_t now = monotonicMs();
        // A watchdog that slept far beyond its period was stopped along with the whole process
        // (SIGSTOP, a debugger): the event loop gets a full time to show that it turns again.
        if (now - lastCheck > 3 * period_.count())
            lastBeatMs_.store(now);
        lastCheck = now;
        if (now - lastBeatMs_.load() > timeout_.count()) {
            lock.unlock();
            fire();
        }
    }
}

void Watchdog::fire() {
    const bool ending = restart_.ending();
    restart_.writeLine("watchdog", ending ? endingText_.c_str() : stallText_.c_str());
    if (!ending)
        restart_.startFreshCopy("watchdog");
    // _exit skips atexit handlers and static destructors, which could need locks held by the stuck
    // thread.
    _exit(0);
}
