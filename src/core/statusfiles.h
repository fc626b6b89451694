#pragma once

#include "core/boardstatus.h"
#include "core/deadlineworker.h"
#include <QString>
#include <chrono>

// The status file and the metrics file, written where config.ini's StatusFile and MetricsFile
// say (an empty path: that file is not written). Either may lie on a share that stops answering,
// so each write runs on a worker of its own and the caller waits at most the deadline; a write
// still out when the next one comes is not repeated until it has returned, and a failure is told
// once (through the log callback), not at every write.
class StatusFiles {
  public:
    StatusFiles(QString statusPath, QString metricsPath, std::chrono::milliseconds deadline);
    bool enabled() const { return !statusPath_.isEmpty() || !metricsPath_.isEmpty(); }
    // The status file as the copy before this one left it (at most 1 MiB, within the deadline);
    // empty when there is none.
    QByteArray previousStatus();
    // Writes both files; text for ERROR.LOG when a file cannot be written, empty otherwise.
    QString write(const BoardStatus& status);

  private:
    QString writeOne(const QString& path, const QByteArray& bytes);
    QString statusPath_;
    QString metricsPath_;
    std::chrono::milliseconds deadline_;
    DeadlineWorker worker_{2};
    QString lastFailure_;
};
