/*
 * Prepares, while the board is healthy, everything a restart from a stalled event loop or a fatal
 * signal needs, so that the later steps only read ready buffers and make plain system calls. The
 * constructor encodes the log and program paths, copies the environment, sets up the spawn
 * attributes and forms both restart-count arguments. refreshDate and setArguments each write the
 * buffer not in use and then flip an atomic index. writeLine and startFreshCopy load that index
 * and read the buffer it names, building their text in fixed stack buffers. The constructor must
 * run before either of them.
 */
#include "core/emergencyrestart.h"

#include "core/filelock.h"
#include "core/restart.h"
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

// Partial writes advance and the loop goes on, and EINTR is retried; any other error, or a write
// of nothing, drops the rest of the text without a report.
void writeAll(int fd, const char* p, std::size_t left) noexcept {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Appends text to a fixed buffer, cut at its end; no heap.
class FixedLine {
  public:
    void add(const char* text, std::size_t length) noexcept {
        // Clipped to the room left: once the 512 bytes are full, further adds add nothing, so a
        // long line is cut rather than overflowing.
        const std::size_t n = std::min(length, sizeof buffer_ - length_);
        std::memcpy(buffer_ + length_, text, n);
        length_ += n;
    }
    void add(const char* text) noexcept { add(text, std::strlen(text)); }
    // Digits are filled from the end of the local array backwards; for 1234 the last four bytes
    // hold "1234" and n is 4. The do loop makes 0 print as "0".
    void add(long long value) noexcept {
        char digits[24];
        std::size_t n = 0;
        // A negative value is written as 0.
        unsigned long long v = value < 0 ? 0 : static_cast<unsigned long long>(value);
        do {
            digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0 && n < sizeof digits);
        add(digits + sizeof digits - n, n);
    }
    const char* data() const noexcept { return buffer_; }
    std::size_t size() const noexcept { return length_; }

  private:
    char buffer_[512];
    std::size_t length_ = 0;
};

// How long the log's lock may be waited for on the way out.
constexpr std::chrono::milliseconds logLockDeadline{2000};

} // namespace

EmergencyRestart::EmergencyRestart(const QString& startDir, const TClock& clock,
                                   const TRegionalFormats& regional)
    : clock_(clock), regional_(regional) {
    auto encode = [](const QString& text) { return QFile::encodeName(text).toStdString(); };
    logPath_ = encode(startDir + QStringLiteral("ERROR.LOG"));
    program_ = encode(startDir + QStringLiteral("tavorel"));
    // envp_ points into the strings of env_, so env_ is filled completely before any pointer is
    // taken and is never changed afterwards.
    for (char** e = environ; e && *e; ++e)
        env_.emplace_back(*e);
    for (std::string& s : env_)
        envp_.push_back(s.data());
    envp_.push_back(nullptr);
    posix_spawn_file_actions_init(&actions_);
    // Only descriptors 0, 1 and 2 reach the fresh copy.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    posix_spawnattr_init(&attributes_);
    sigset_t all;
    sigfillset(&all);
    // Every signal goes back to its default handler and none stays blocked, in a session of its
    // own.
    posix_spawnattr_setsigdefault(&attributes_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    notify_ = ServiceNotify::targetFromEnvironment();
    // Both argument buffers share argv[0]; setArguments fills only from index 1.
    for (Arguments& a : arguments_)
        a.argv[0] = program_.data();
    // The counts can no longer be formatted once the heap may be locked, so both variants are
    // formed now: this run's counts with one watchdog restart added, and with one restart after a
    // failure added.
    RestartCounts stalled = restartCounts();
    ++stalled.byWatchdog;
    stalledCounts_ = restartCountsArgument(stalled).toStdString();
    RestartCounts crashed = restartCounts();
    ++crashed.afterFailure;
    crashedCounts_ = restartCountsArgument(crashed).toStdString();
    refreshDate();
}

EmergencyRestart::~EmergencyRestart() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
}

// Nothing is written when the shown date is unchanged. Otherwise the other buffer is filled and
// only then published by the store, so a reader that loaded the index finds a complete text. The
// date is cut to the 64 bytes a DateText holds.
void EmergencyRestart::refreshDate() {
    const QByteArray date = regional_.current().formatShortDate(clock_.today()).toUtf8().left(64);
    const int current = currentDate_.load();
    const DateText& shown = dates_[static_cast<std::size_t>(current)];
    if (shown.length == static_cast<std::size_t>(date.size()) &&
        std::memcmp(shown.text.data(), date.constData(), shown.length) == 0)
        return;
    DateText& next = dates_[static_cast<std::size_t>(1 - current)];
    next.length = static_cast<std::size_t>(date.size());
    std::memcpy(next.text.data(), date.constData(), next.length);
    currentDate_.store(1 - current);
}

void EmergencyRestart::setArguments(const QStringList& arguments) {
    const int current = currentArguments_.load();
    // count starts at 1 because argv[0] is the program. Arguments go to indices 1 to 14; the
    // fifteenth, or one that would pass the 1024 bytes, drops the whole list.
    Arguments& next = arguments_[static_cast<std::size_t>(1 - current)];
    std::size_t used = 0;
    std::size_t count = 1;
    for (const QString& argument : arguments) {
        const QByteArray bytes = QFile::encodeName(argument);
        const auto size = static_cast<std::size_t>(bytes.size());
        // An argument cut short or left out would hand over something else: none then.
        if (used + size + 1 > next.text.size() || count + 1 >= next.argv.size() ||
            bytes.contains('\0')) {
            used = 0;
            count = 1;
            break;
        }
        std::memcpy(next.text.data() + used, bytes.constData(), size);
        next.text[used + size] = '\0';
        next.argv[count++] = next.text.data() + used;
        used += size + 1;
    }
    // The terminator and then the flip, so the list is complete before any reader can pick it.
    next.argv[count] = nullptr;
    currentArguments_.store(1 - current);
}

// The stderr line comes first and does not depend on the log. The log is opened without O_CREAT
// and its lock ends when the descriptor is closed.
void EmergencyRestart::writeLine(const char* source, const char* text) const noexcept {
    FixedLine note;
    note.add("tavorel: ");
    note.add(source);
    note.add(": ");
    note.add(text);
    note.add("\n");
    writeAll(STDERR_FILENO, note.data(), note.size());

    // Never created here either; a log that stays locked past the deadline misses this line.
    const int fd = ::open(logPath_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    if (lockExclusiveWithin(fd, logLockDeadline) == 0) {
        const DateText& date = dates_[static_cast<std::size_t>(currentDate_.load())];
        FixedLine line;
        line.add(date.text.data(), date.length);
        line.add(",");
        line.add(text);
        line.add("\r\n");
        writeAll(fd, line.data(), line.size());
    }
    ::close(fd);
}

// The exchange leaves ending_ set even when a later step fails, so each EmergencyRestart makes at
// most one attempt to spawn.
bool EmergencyRestart::startFreshCopy(const char* source) noexcept {
    // Only one fresh copy, however many threads end up here.
    if (ending_.exchange(true))
        return false;
    struct stat info {};
    if (::stat(program_.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const Arguments& arguments = arguments_[static_cast<std::size_t>(currentArguments_.load())];
    // The hand-over, then the restart counts with this restart counted.
    std::array<char*, std::tuple_size_v<decltype(Arguments::argv)> + 1> argv{};
    std::size_t count = 0;
    while (arguments.argv[count] != nullptr && count + 2 < argv.size()) {
        argv[count] = arguments.argv[count];
        ++count;
    }
    // Only a source of exactly "watchdog" counts as a stall; any other source counts as a crash.
    argv[count] =
        std::strcmp(source, "watchdog") == 0 ? stalledCounts_.data() : crashedCounts_.data();
    pid_t child = -1;
    // posix_spawn only reads the vectors; its declaration predates const.
    if (posix_spawn(&child, program_.c_str(), &actions_, &attributes_, argv.data(), envp_.data()) !=
        0)
        return false;
    // The fresh copy becomes the service's main process before this one ends.
    FixedLine message;
    // "MAINPID=<pid>" in the service manager's notification form.
    message.add("MAINPID=");
    message.add(static_cast<long long>(child));
    ServiceNotify::send(notify_, std::string_view(message.data(), message.size()));
    FixedLine note;
    note.add("tavorel: ");
    note.add(source);
    note.add(": started a new copy: ");
    note.add(program_.c_str());
    // The printed command line starts at argv[1]; the program path has just been written.
    for (std::size_t i = 1; argv[i] != nullptr; ++i) {
        note.add(" ");
        note.add(argv[i]);
    }
    note.add("\n");
    writeAll(STDERR_FILENO, note.data(), note.size());
    return true;
}
