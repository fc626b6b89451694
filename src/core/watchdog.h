#pragma once

#include "core/emergencyrestart.h"
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Notices a user-interface thread that has stopped turning its event loop (a call that never
// returns, a deadlock in a library) and restarts the board as a failure does: one line to
// ERROR.LOG, a fresh copy of the program file handed the show's position, and the end of the
// stuck process, so that the fresh copy gets the screen.
//
// The user-interface thread posts a heartbeat; a thread of the watchdog's own looks at its age.
// Once the watchdog fires, the user-interface thread may hold any lock (the heap's included), so
// from then on only the async-signal-safe steps of the EmergencyRestart are taken.
class Watchdog : public QObject {
  public:
    // How long the event loop may stand still: TAVOREL_WATCHDOG_SECONDS when it is a whole number
    // of seconds from 1 on, else 30 s, long enough for a slow page load or clip open.
    static std::chrono::milliseconds configuredTimeout();
    // The line ERROR.LOG gets when the event loop stood still for timeout.
    static QString stallLine(std::chrono::milliseconds timeout);

    // Starts watching; restart logs and starts the fresh copy, and its date is refreshed with
    // every heartbeat.
    Watchdog(EmergencyRestart& restart, std::chrono::milliseconds timeout,
             QObject* parent = nullptr);
    ~Watchdog() override;
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The event loop has ended and the program is on its way out: from now on a stall only ends
    // the process (no fresh copy), so that a close that hangs cannot hold the screen for good.
    void programEnding();

  private:
    void beat();
    void watch();
    [[noreturn]] void fire();

    EmergencyRestart& restart_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds period_;
    std::atomic<std::int64_t> lastBeatMs_;
    QTimer heartbeat_;
    std::string stallText_;
    std::string endingText_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
