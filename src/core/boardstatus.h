#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// How often this board has been started afresh by itself, as each copy hands the counts to the
// next on its command line (see restartCountsArgument).
struct RestartCounts {
    std::uint32_t afterFailure = 0; // an item failed and a fresh copy took over
    std::uint32_t byWatchdog = 0;   // the event loop stood still
    std::uint32_t renewals = 0;     // the web view had ended its page loads, nothing failed
    bool operator==(const RestartCounts&) const = default;
};

// The counts on a whole command line (argument 0 is never looked at); zero when none is given or
// it is not well formed.
RestartCounts readRestartCounts(const QStringList& args);
// The argument that hands counts to a fresh copy.
QString restartCountsArgument(const RestartCounts& counts);

// What an operator far away wants to know about a board: what it shows and since when, whether
// its share answers, its last error, whether it is off by timetable. The window fills it at its
// events; the two writers below turn it into the status file and the metrics file. Times are
// milliseconds since the epoch, 0 for never.
struct BoardStatus {
    QString board; // the board's name: the machine's host name
    QString version;
    std::int64_t processId = 0;
    std::int64_t startedMs = 0;
    std::int64_t writtenMs = 0;

    QString itemPath; // as text; empty while nothing is shown
    QString itemKind; // "picture", "clip", "page", or empty
    std::int64_t itemSinceMs = 0;
    QString clipDecoder; // the decoder of the clip on screen, where the media back end tells it
    bool playlistMode = false;
    std::uint64_t itemsShown = 0;

    bool offByTimetable = false;
    QString displayPower; // "on", "off", or empty where not known

    bool shareAnswering = true;
    std::int64_t shareDownSinceMs = 0;

    QString lastError;
    std::int64_t lastErrorMs = 0;
    std::uint64_t errors = 0;

    RestartCounts restarts;

    std::int64_t boardMemoryBytes = -1; // -1: not known
    std::int64_t webMemoryBytes = 0;
    std::uint32_t webProcesses = 0;
};

// The status file: one JSON object, UTF-8, ending in a line break.
QByteArray boardStatusJson(const BoardStatus& status);
// A fresh copy goes on with the last error line of the copy before it, from that copy's status
// file; anything else in it, or a file that is no status file, changes nothing. A copy that the
// watchdog started (status.restarts counts one more watchdog restart than that file) takes
// watchdogLine at nowMs instead: the stuck copy could not write its status any more.
void takeLastError(BoardStatus& status, const QByteArray& previousStatusJson,
                   const QString& watchdogLine, std::int64_t nowMs);
// The metrics file in Prometheus's text exposition format (for node_exporter's textfile
// collector), every sample labelled with the board's name.
QByteArray boardStatusMetrics(const BoardStatus& status);

// The resident memory of this process and of the processes it started (Qt WebEngine's renderers
// and helpers), read from /proc; -1 for this process when /proc cannot be read.
struct ProcessMemory {
    std::int64_t ownBytes = -1;
    std::int64_t childBytes = 0;
    std::uint32_t children = 0;
};
ProcessMemory processMemory();
