#pragma once

#include "brevutil/clock.h"
#include "core/regional.h"
#include "core/servicenotify.h"
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstddef>
#include <spawn.h>
#include <string>
#include <vector>

// The restart of a board that can no longer run its own code safely: an event loop that stands
// still (the watchdog) or a fatal signal (the crash handler). Either may come while the user-
// interface thread holds any lock, the heap's included, or from inside a signal handler, so the
// steps here make only async-signal-safe calls, on a log path, command line and environment
// formed beforehand, while the board was healthy.
//
// The fresh copy is started as the restart after a failure starts it: the program file of the
// start directory, the hand-over given last by setHandover (so that it goes on after the item
// this copy was showing and counts it in the round of failures) and the restart counts (a stall
// counted as the watchdog's restart, a crash as one after a failure), this environment and working
// directory, a session of its own, default signal handling and no descriptor but the standard
// three.
class EmergencyRestart {
  public:
    // startDir ends in "/": the log is its ERROR.LOG, the fresh copy its program file "tavorel".
    // The clock and the regional formats give the date the log lines carry.
    EmergencyRestart(const QString& startDir, const TClock& clock,
                     const TRegionalFormats& regional);
    ~EmergencyRestart();
    EmergencyRestart(const EmergencyRestart&) = delete;
    EmergencyRestart& operator=(const EmergencyRestart&) = delete;

    // While healthy, on the user-interface thread.
    // Forms today's date again for the log lines.
    void refreshDate();
    // The arguments the fresh copy gets from now on (the hand-over of the current item). An
    // argument list longer than the room kept for it is dropped: the fresh copy then starts its
    // show from the start.
    void setArguments(const QStringList& arguments);
    // The event loop has ended: from now on nothing starts a fresh copy, so that a close that
    // crashes or hangs does not put a second board on the screen.
    void programEnding() noexcept { ending_.store(true); }
    // The same for a close that has begun; a close that failed lets the board go on (false).
    void setEnding(bool ending) noexcept { ending_.store(ending); }
    bool ending() const noexcept { return ending_.load(); }

    // Async-signal-safe. One line to stderr ("tavorel: <source>: <text>") and to ERROR.LOG, when
    // it exists, with today's date.
    void writeLine(const char* source, const char* text) const noexcept;
    // Starts the fresh copy when the program file is there and the program is not ending; the
    // service manager is told that the fresh copy is its main process now. True once started.
    bool startFreshCopy(const char* source) noexcept;

    // Room for the arguments a fresh copy is handed, in bytes with their ends.
    static constexpr std::size_t argumentRoom = 1024;

  private:
    const TClock& clock_;
    const TRegionalFormats& regional_;
    std::atomic<bool> ending_{false};
    std::string logPath_;
    std::string program_;
    std::string stalledCounts_;
    std::string crashedCounts_;
    std::vector<std::string> env_;
    std::vector<char*> envp_;
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    ServiceNotify::Target notify_;

    // Date and arguments each in two buffers, so that the user-interface thread can write one
    // while a watchdog or a signal handler may read the other.
    struct DateText {
        std::array<char, 64> text{};
        std::size_t length = 0;
    };
    std::array<DateText, 2> dates_;
    std::atomic<int> currentDate_{0};
    struct Arguments {
        std::array<char, argumentRoom> text{};
        std::array<char*, 16> argv{};
    };
    std::array<Arguments, 2> arguments_;
    std::atomic<int> currentArguments_{0};
};
