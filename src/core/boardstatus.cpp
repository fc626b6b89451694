/*
 * Builds the board's status in two forms: an indented JSON document and a metrics text in the "#
 * HELP / # TYPE" exposition format. It also reads and writes the "--restarts=" argument that
 * carries restart counts into a freshly started copy, and it carries the last error over from the
 * previous status JSON. Process memory comes from walking /proc for this process and every process
 * below it.
 */
#include "core/boardstatus.h"

#include "brevutil/smallfile.h"
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

const QString countsPrefix = QStringLiteral("--restarts=");

// Accepts only the canonical decimal form. Forms like "007", "+7" or " 7" parse but do not turn
// back into the same text, so they are rejected, and values that do not fit in a uint fail toUInt.
std::optional<std::uint32_t> count(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || QString::number(value) != text)
        return std::nullopt;
    return value;
}

// A time of zero or less means "not known" and becomes JSON null; any other time is written as UTC
// ISO text with milliseconds.
QJsonValue timeValue(std::int64_t ms) {
    if (ms <= 0)
        return QJsonValue::Null;
    return QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(Qt::ISODateWithMs);
}

QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A label value: backslash, double quote and line feed are escaped, as the format asks.
QString labelValue(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// Collects the metrics text. Every sample carries the board label first, escaped once in the
// constructor.
class Exposition {
  public:
    explicit Exposition(const QString& board)
        : board_(QStringLiteral("board=\"") + labelValue(board) + u'"') {}

    void family(const char* name, const char* type, const char* help) {
        text_ += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                     .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
    }
    // For example, sample("x", 1, label("kind", "video")) on board b appends
    // x{board="b",kind="video"} 1. The 17 significant digits keep millisecond timestamps given in
    // seconds exact, which the default of 6 would round away.
    void sample(const char* name, double value, const QString& labels = QString()) {
        text_ += QLatin1String(name) + u'{' + board_ +
                 (labels.isEmpty() ? QString() : u',' + labels) + QStringLiteral("} ") +
                 QString::number(value, 'g', 17) + u'\n';
    }
    QByteArray bytes() const { return text_.toUtf8(); }

  private:
    QString board_;
    QString text_;
};

QString label(const char* name, const QString& value) {
    return QLatin1String(name) + QStringLiteral("=\"") + labelValue(value) + u'"';
}

// Converts to seconds, e.g. 1500 ms becomes 1.5.
double seconds(std::int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}

} // namespace

// Skips args[0], the program itself. A malformed argument, or one without exactly three canonical
// counts, is ignored, and a later valid one replaces an earlier one. For example
// "--restarts=2,0,5" gives afterFailure 2, byWatchdog 0 and renewals 5. With no valid argument the
// result is a default-constructed RestartCounts.
RestartCounts readRestartCounts(const QStringList& args) {
    RestartCounts found;
    for (const QString& arg : args.mid(1)) {
        if (!arg.startsWith(countsPrefix))
            continue;
        const QStringList parts = arg.mid(countsPrefix.size()).split(u',');
        if (parts.size() != 3)
            continue;
        const auto failure = count(parts[0]);
        const auto watchdog = count(parts[1]);
        const auto renewals = count(parts[2]);
        if (failure && watchdog && renewals)
            found = RestartCounts{*failure, *watchdog, *renewals};
    }
    return found;
}

// Gives back the exact form readRestartCounts accepts, with the counts in the same order.
QString restartCountsArgument(const RestartCounts& counts) {
    return countsPrefix + QString::number(counts.afterFailure) + u',' +
           QString::number(counts.byWatchdog) + u',' + QString::number(counts.renewals);
}

// Empty texts and times of zero or less become null. notAnsweringSince is null while the share
// answers, and a negative boardMemoryBytes is null, meaning not measured.
QByteArray boardStatusJson(const BoardStatus& s) {
    QJsonObject item{
        {QStringLiteral("path"), textOrNull(s.itemPath)},
        {QStringLiteral("kind"), textOrNull(s.itemKind)},
        {QStringLiteral("since"), timeValue(s.itemSinceMs)},
        {QStringLiteral("decoder"), textOrNull(s.clipDecoder)},
    };
    QJsonObject share{
        {QStringLiteral("state"),
         s.shareAnswering ? QStringLiteral("answering") : QStringLiteral("not answering")},
        {QStringLiteral("notAnsweringSince"),
         s.shareAnswering ? QJsonValue(QJsonValue::Null) : timeValue(s.shareDownSinceMs)},
    };
    QJsonObject error{
        {QStringLiteral("line"), textOrNull(s.lastError)},
        {QStringLiteral("time"), timeValue(s.lastErrorMs)},
        {QStringLiteral("count"), static_cast<qint64>(s.errors)},
    };
    QJsonObject restarts{
        {QStringLiteral("afterFailure"), static_cast<qint64>(s.restarts.afterFailure)},
        {QStringLiteral("byWatchdog"), static_cast<qint64>(s.restarts.byWatchdog)},
        {QStringLiteral("renewals"), static_cast<qint64>(s.restarts.renewals)},
    };
    QJsonObject memory{
        {QStringLiteral("boardBytes"), s.boardMemoryBytes < 0
                                           ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(static_cast<qint64>(s.boardMemoryBytes))},
        {QStringLiteral("webBytes"), static_cast<qint64>(s.webMemoryBytes)},
        {QStringLiteral("webProcesses"), static_cast<qint64>(s.webProcesses)},
    };
    QJsonObject root{
        {QStringLiteral("board"), s.board},
        {QStringLiteral("version"), s.version},
        {QStringLiteral("pid"), static_cast<qint64>(s.processId)},
        {QStringLiteral("started"), timeValue(s.startedMs)},
        {QStringLiteral("written"), timeValue(s.writtenMs)},
        {QStringLiteral("item"), item},
        {QStringLiteral("mode"),
         s.playlistMode ? QStringLiteral("playlist") : QStringLiteral("folder")},
        {QStringLiteral("itemsShown"), static_cast<qint64>(s.itemsShown)},
        {QStringLiteral("timetable"),
         s.offByTimetable ? QStringLiteral("off by timetable") : QStringLiteral("on")},
        {QStringLiteral("displayPower"), textOrNull(s.displayPower)},
        {QStringLiteral("share"), share},
        {QStringLiteral("lastError"), error},
        {QStringLiteral("restarts"), restarts},
        {QStringLiteral("memory"), memory},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// If the previous status recorded restart counts and this copy's byWatchdog count is higher (for
// example 3 before and 4 now), the watchdog started this copy: its line becomes the last error at
// nowMs. Otherwise the previous last error is carried over, but only when both its line and its
// time can be read. Unparsable previous JSON gives an empty object, so nothing is taken.
void takeLastError(BoardStatus& status, const QByteArray& previousStatusJson,
                   const QString& watchdogLine, std::int64_t nowMs) {
    const QJsonObject previous = QJsonDocument::fromJson(previousStatusJson).object();
    // A missing key reads as 0. That is why the contains check below is needed before this value
    // can be compared.
    const qint64 watchdogBefore = previous.value(QStringLiteral("restarts"))
                                      .toObject()
                                      .value(QStringLiteral("byWatchdog"))
                                      .toInteger();
    // Without the copy before's counts (no status file yet) nothing tells who started this copy.
    if (previous.contains(QStringLiteral("restarts")) &&
        status.restarts.byWatchdog > watchdogBefore) {
        status.lastError = watchdogLine;
        status.lastErrorMs = nowMs;
        return;
    }
    const QJsonObject error = previous.value(QStringLiteral("lastError")).toObject();
    const QString line = error.value(QStringLiteral("line")).toString();
    const QDateTime time =
        QDateTime::fromString(error.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (line.isEmpty() || !time.isValid())
        return;
    status.lastError = line;
    status.lastErrorMs = time.toMSecsSinceEpoch();
}

// Each family's HELP and TYPE lines are always written. Samples whose value is unknown are left
// out: no item kind, no display power, the share answering or without a down time, no error yet,
// or unmeasured board memory.
QByteArray boardStatusMetrics(const BoardStatus& s) {
    Exposition out(s.board);
    out.family("tavorel_info", "gauge", "The board's version, always 1.");
    out.sample("tavorel_info", 1, label("version", s.version));
    out.family("tavorel_start_time_seconds", "gauge", "When this copy of the board started.");
    out.sample("tavorel_start_time_seconds", seconds(s.startedMs));
    out.family("tavorel_status_time_seconds", "gauge", "When these figures were written.");
    out.sample("tavorel_status_time_seconds", seconds(s.writtenMs));
    out.family("tavorel_item_since_seconds", "gauge",
               "Since when the item on screen is shown, by its kind; absent while none is.");
    if (!s.itemKind.isEmpty())
        out.sample("tavorel_item_since_seconds", seconds(s.itemSinceMs), label("kind", s.itemKind));
    out.family("tavorel_items_shown_total", "counter", "Items shown by this copy of the board.");
    out.sample("tavorel_items_shown_total", static_cast<double>(s.itemsShown));
    out.family("tavorel_playlist_mode", "gauge", "1 when items come from the playlist.");
    out.sample("tavorel_playlist_mode", s.playlistMode ? 1 : 0);
    out.family("tavorel_off_by_timetable", "gauge", "1 while the timetable blanks the board.");
    out.sample("tavorel_off_by_timetable", s.offByTimetable ? 1 : 0);
    out.family("tavorel_display_on", "gauge", "1 while the display is on; absent where not known.");
    // Only the exact text "on" counts as 1; any other non-empty state gives 0.
    if (!s.displayPower.isEmpty())
        out.sample("tavorel_display_on", s.displayPower == QLatin1String("on") ? 1 : 0);
    out.family("tavorel_share_answering", "gauge", "1 while the pictures folder answers in time.");
    out.sample("tavorel_share_answering", s.shareAnswering ? 1 : 0);
    out.family("tavorel_share_down_since_seconds", "gauge",
               "Since when the pictures folder does not answer; absent while it does.");
    if (!s.shareAnswering && s.shareDownSinceMs > 0)
        out.sample("tavorel_share_down_since_seconds", seconds(s.shareDownSinceMs));
    out.family("tavorel_errors_total", "counter", "Error lines of this copy of the board.");
    out.sample("tavorel_errors_total", static_cast<double>(s.errors));
    out.family("tavorel_last_error_time_seconds", "gauge",
               "When the last error line was written; absent before the first.");
    if (s.lastErrorMs > 0)
        out.sample("tavorel_last_error_time_seconds", seconds(s.lastErrorMs));
    out.family("tavorel_restarts_total", "counter",
               "Fresh copies the board started of itself, by reason.");
    out.sample("tavorel_restarts_total", s.restarts.afterFailure,
               label("reason", QStringLiteral("failure")));
    out.sample("tavorel_restarts_total", s.restarts.byWatchdog,
               label("reason", QStringLiteral("watchdog")));
    out.sample("tavorel_restarts_total", s.restarts.renewals,
               label("reason", QStringLiteral("renewal")));
    out.family("tavorel_memory_bytes", "gauge",
               "Resident memory of the board's process and of its web processes.");
    if (s.boardMemoryBytes >= 0)
        out.sample("tavorel_memory_bytes", static_cast<double>(s.boardMemoryBytes),
                   label("process", QStringLiteral("board")));
    out.sample("tavorel_memory_bytes", static_cast<double>(s.webMemoryBytes),
               label("process", QStringLiteral("web")));
    out.family("tavorel_web_processes", "gauge", "Processes the board's web view runs.");
    out.sample("tavorel_web_processes", s.webProcesses);
    return out.bytes();
}

namespace {

struct ProcEntry {
    std::int64_t parent = 0;
    std::int64_t residentBytes = 0;
};

// Returns nothing when either file cannot be read, for example when the process ended after /proc
// was listed. In stat, the text two characters past the last ')' starts with the state, so
// fields[1] is the parent pid; "123 (a b) S 1 ..." gives parent 1. The second statm field is
// resident pages: 250 pages at a 4096-byte page size give 1024000 bytes.
std::optional<ProcEntry> procEntry(const QByteArray& pid) {
    const std::optional<QByteArray> stat = readSmallFile("/proc/" + pid + "/stat");
    const std::optional<QByteArray> statm = readSmallFile("/proc/" + pid + "/statm");
    if (!stat || !statm)
        return std::nullopt;
    // The command name in parentheses may hold blanks and parentheses itself: the fields after
    // it follow its last closing one.
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
    const QList<QByteArray> pages = statm->split(' ');
    if (fields.size() < 2 || pages.size() < 2)
        return std::nullopt;
    // The page size is asked of the system once and then reused for every entry.
    static const std::int64_t pageSize = ::sysconf(_SC_PAGESIZE);
    return ProcEntry{fields[1].toLongLong(), pages[1].toLongLong() * pageSize};
}

} // namespace

// Reads every numeric /proc entry into a map of parent and resident size. ownBytes keeps its
// default when this process's own entry cannot be read. The walk uses a stack: each process whose
// parent has been taken from the stack is added to the sums and then pushed, so grandchildren are
// counted as well.
ProcessMemory processMemory() {
    ProcessMemory memory;
    const std::int64_t self = ::getpid();
    std::map<std::int64_t, ProcEntry> entries;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : names) {
        bool ok = false;
        const std::int64_t pid = name.toLongLong(&ok);
        if (!ok)
            continue;
        if (std::optional<ProcEntry> e = procEntry(name.toLatin1()))
            entries[pid] = *e;
    }
    if (auto it = entries.find(self); it != entries.end())
        memory.ownBytes = it->second.residentBytes;
    // Every process below this one: the web engine's zygote starts the renderers.
    std::vector<std::int64_t> parents{self};
    while (!parents.empty()) {
        const std::int64_t parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, e] : entries) {
            if (e.parent != parent)
                continue;
            memory.childBytes += e.residentBytes;
            ++memory.children;
            parents.push_back(pid);
        }
    }
    return memory;
}
