#pragma once

#include "core/emergencyrestart.h"
#include <QString>

// A board that crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) is restarted as one whose event
// loop stands still: one line to ERROR.LOG and stderr, and a fresh copy handed the show's position,
// so that it goes on after the item that was shown and counts it in the round of failures. Once
// the program is ending, a crash only writes its line.
//
// The handler then gives the signal back to its default action and lets it come again, so that
// the process still ends by that signal: a core dump is written where the system keeps them, and
// whoever waits for the process (a service manager, a test) sees the crash for what it was.
//
// One at a time: the handlers stay until the object is destroyed.
class CrashHandler {
  public:
    explicit CrashHandler(EmergencyRestart& restart);
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    // The line written for a signal, for example "The board ended on signal 11 (SIGSEGV) and is
    // restarted"; ending: the line of a crash during the close.
    static QString lineFor(int signal, bool ending);
};
