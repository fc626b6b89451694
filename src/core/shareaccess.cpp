/*
 * Holds the one process-wide DeadlineWorker for the pictures folder and tracks whether the share
 * answers. The header's call runs work on worker() within deadline(), then passes the outcome to
 * note. note flips a shared answering flag under Health's mutex and speaks only when the flag
 * changes. It speaks through tell, which writes to diag::error and to the optional sink set by
 * setLogSink. tryIsFile and isFile wrap a stat in such a call.
 */
#include "core/shareaccess.h"

#include "core/logtext.h"

#include "core/diagnostics.h"
#include "core/filenames.h"
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace share {

namespace {

// A share that hangs every call ties up at most this many threads.
constexpr int maxThreads = 4;
constexpr std::chrono::milliseconds defaultDeadline{4000};

// Process-wide state behind one mutex: the sink, and whether the last telling call came back in
// time.
struct Health {
    std::mutex mutex;
    std::function<void(const QString&)> sink;
    // Starts true, so a first call that returns in time says nothing; only a first miss is told.
    bool answering = true;
};

Health& health() {
    static Health h;
    return h;
}

void tell(const QString& text) {
    diag::error(text);
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(health().mutex);
        // The sink is copied out and called after the lock is released. A slow sink then does not
        // hold note up, and a sink that calls setLogSink does not lock the mutex twice.
        sink = health().sink;
    }
    if (!sink)
        return;
    try {
        sink(text);
    } catch (...) {
        // The log is a help for the operator; the show does not depend on it.
    }
}

} // namespace

std::chrono::milliseconds deadline() {
    static const std::chrono::milliseconds value = [] {
        const QByteArray text = qgetenv("TAVOREL_SHARE_DEADLINE_MS");
        bool ok = false;
        const int ms = text.toInt(&ok);
        // Any value that is not a positive integer, such as "0", "-5" or "abc", keeps 4000 ms. The
        // variable is read once, so later changes to it are ignored.
        return ok && ms > 0 ? std::chrono::milliseconds(ms) : defaultDeadline;
    }();
    return value;
}

void setLogSink(std::function<void(const QString&)> sink) {
    std::lock_guard lock(health().mutex);
    health().sink = std::move(sink);
}

DeadlineWorker& worker() {
    // Never destroyed: a thread stuck in the kernel at exit must find its state still there.
    static DeadlineWorker* w = new DeadlineWorker(maxThreads);
    return *w;
}

void note(DeadlineWorker::Outcome outcome, const QString& key) {
    // KeyStuck means the call was refused because the same key is still out; it says nothing
    // either way about the share.
    if (outcome == DeadlineWorker::Outcome::KeyStuck)
        return;
    const bool answered = outcome == DeadlineWorker::Outcome::Returned;
    {
        std::lock_guard lock(health().mutex);
        // When the state is the same as before, no line is written, which keeps a run of misses to
        // one message.
        if (health().answering == answered)
            return;
        health().answering = answered;
    }
    if (answered)
        tell(QStringLiteral("The pictures folder answers again"));
    else
        tell(QStringLiteral("The pictures folder stopped answering (%1 did not come back within "
                            "%2 ms); the show goes on with what it has")
                 .arg(escapeControlCharacters(key))
                 .arg(deadline().count()));
}

namespace {

bool isRegularFile(const QByteArray& name) {
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::optional<bool> tryIsFile(const QString& path) {
    return call<bool>(path, [path] { return isRegularFile(encodeFileName(path)); });
}

bool isFile(const QString& path) {
    return tryIsFile(path).value_or(false);
}

} // namespace share
