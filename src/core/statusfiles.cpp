/*
 * Writes the board status as JSON and as metrics to two optional paths, on a DeadlineWorker of its
 * own, and reads back the status left by the copy before. write runs writeOne for each configured
 * path. writeOne turns a thrown exception, a failed atomic write or a missed deadline into one
 * escaped message. write passes on one failure per call, and only when it differs from the failure
 * last returned.
 */
#include "core/statusfiles.h"

#include "brevutil/smallfile.h"
#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/logtext.h"

StatusFiles::StatusFiles(QString statusPath, QString metricsPath,
                         std::chrono::milliseconds deadline)
    : statusPath_(std::move(statusPath)), metricsPath_(std::move(metricsPath)),
      deadline_(deadline) {}

QByteArray StatusFiles::previousStatus() {
    if (statusPath_.isEmpty())
        return {};
    const QByteArray name = encodeFileName(statusPath_);
    std::optional<QByteArray> bytes = worker_.run<QByteArray>(
        statusPath_,
        [name] {
            // Reads at most 1 MiB (1 << 20 bytes). A failed read gives empty bytes, and so does a
            // missed deadline through value_or.
            BoundedRead read = readBoundedFile(name, qint64(1) << 20);
            return read.ok() ? read.bytes : QByteArray();
        },
        deadline_);
    return bytes.value_or(QByteArray());
}

QString StatusFiles::write(const BoardStatus& status) {
    QString failure;
    if (!statusPath_.isEmpty())
        failure = writeOne(statusPath_, boardStatusJson(status));
    if (!metricsPath_.isEmpty()) {
        const QString metricsFailure = writeOne(metricsPath_, boardStatusMetrics(status));
        if (failure.isEmpty())
            failure = metricsFailure;
    }
    // The same failure at every tick would fill ERROR.LOG: only a change is told.
    if (failure == lastFailure_)
        return {};
    lastFailure_ = failure;
    return failure;
}

QString StatusFiles::writeOne(const QString& path, const QByteArray& bytes) {
    std::optional<QString> result;
    try {
        result = worker_.run<QString>(
            path,
            [path, bytes]() -> QString {
                try {
                    writeFileAtomically(path, bytes);
                    return {};
                } catch (const std::exception& e) {
                    return exceptionMessage(e);
                }
            },
            deadline_);
    } catch (const std::exception& e) {
        return exceptionMessage(e);
    }
    // A write still out is the same news as the one that was given up: one line for both.
    if (!result)
        return QStringLiteral("The board's status file %1 was not written within %2 ms")
            .arg(escapeControlCharacters(path))
            .arg(deadline_.count());
    // The message is escaped because it may carry the path or a library's text, and it ends up in
    // ERROR.LOG.
    return result->isEmpty() ? QString() : escapeControlCharacters(*result);
}
