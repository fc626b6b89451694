#include "core/crashhandler.h"

#include <array>
#include <atomic>
#include <csignal>
#include <string>
#include <unistd.h>

namespace {

struct FatalSignal {
    int number;
    const char* name;
};
constexpr std::array<FatalSignal, 5> fatalSignals{{{SIGSEGV, "SIGSEGV"},
                                                   {SIGBUS, "SIGBUS"},
                                                   {SIGFPE, "SIGFPE"},
                                                   {SIGILL, "SIGILL"},
                                                   {SIGABRT, "SIGABRT"}}};

// Formed before the handlers are installed; read only by them.
struct Lines {
    std::array<std::string, fatalSignals.size()> restarted;
    std::array<std::string, fatalSignals.size()> ending;
};
Lines lines;
std::atomic<EmergencyRestart*> active{nullptr};

// The handler's own stack, so that a crash by an overflow of the main thread's stack can still
// run it there.
alignas(16) std::array<char, 64 * 1024> alternateStack;

void onFatalSignal(int number, siginfo_t*, void*) {
    static std::atomic<bool> entered{false};
    if (entered.exchange(true)) {
        // Another thread crashed first and is ending the process: this one waits for that.
        for (;;)
            ::pause();
    }
    std::size_t i = 0;
    while (i < fatalSignals.size() && fatalSignals[i].number != number)
        ++i;
    if (EmergencyRestart* restart = active.load(); restart && i < fatalSignals.size()) {
        const bool ending = restart->ending();
        restart->writeLine("crash", ending ? lines.ending[i].c_str() : lines.restarted[i].c_str());
        if (!ending)
            restart->startFreshCopy("crash");
    }
    // The default action again, and the signal once more: it is delivered as this handler
    // returns (a fault would also come again by itself as the instruction runs once more).
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    ::raise(number);
}

} // namespace

QString CrashHandler::lineFor(int signal, bool ending) {
    const char* name = "";
    for (const FatalSignal& s : fatalSignals)
        if (s.number == signal)
            name = s.name;
    const QString head =
        QStringLiteral("The board ended on signal %1 (%2)").arg(signal).arg(QLatin1String(name));
    return head +
           (ending ? QStringLiteral(" during its close") : QStringLiteral(" and is restarted"));
}

CrashHandler::CrashHandler(EmergencyRestart& restart) {
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
        lines.restarted[i] = lineFor(fatalSignals[i].number, false).toStdString();
        lines.ending[i] = lineFor(fatalSignals[i].number, true).toStdString();
    }
    active.store(&restart);
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const FatalSignal& s : fatalSignals)
        ::sigaction(s.number, &action, nullptr);
}

CrashHandler::~CrashHandler() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const FatalSignal& s : fatalSignals)
        ::sigaction(s.number, &action, nullptr);
    active.store(nullptr);
}
