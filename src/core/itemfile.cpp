/*
 * Decides whether a file named inside a shown folder may be taken, and records its size and
 * modification time. checkItemFile first rejects a name that climbs out of the folder by path
 * cleaning alone. It then runs the rest through share::call on the share's worker: a stat for a
 * regular file, an optional comparison of the resolved file and folder paths, the settle check,
 * and an optional first read. A check starts as Missing, so every early return, and a call that
 * does not come back in time, reads as a missing file. stampOf takes the same stamp for any path
 * under the same deadline.
 */
#include "core/itemfile.h"

#include "core/diagnostics.h"
#include "core/filenames.h"
#include "core/shareaccess.h"
#include <QDir>
#include <array>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace share {

namespace {

// The modification time becomes nanoseconds since the epoch: seconds times 10^9 plus the
// nanosecond part, so 1 s and 500000000 ns give 1500000000.
FileStamp stampFrom(const struct stat& st) {
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<QByteArray> realPathOf(const QByteArray& path) {
    // With a null buffer, realpath allocates its result; it is copied into a QByteArray and
    // released with free. The result is nullopt when resolution fails, for instance on a dangling
    // link.
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

} // namespace

bool recentlyModified(qint64 modifiedMs, qint64 nowMs) {
    // The window is (now − 2000, now + 60000]. With now 10000, a file modified at 8000 is settled,
    // one at 8001 or 70000 is arriving, and one at 70001 counts as settled.
    return modifiedMs > nowMs - kSettleMs && modifiedMs <= nowMs + 60000;
}

bool realPathInside(const QByteArray& realPath, const QByteArray& realFolder) {
    // Every resolved absolute path lies under the root.
    if (realFolder == "/")
        return realPath.startsWith('/');
    // The separator check keeps a sibling such as /data/pics2 from passing for /data/pics. There
    // realFolder is a proper prefix, so at(size) stays in range.
    return realPath == realFolder ||
           (realPath.startsWith(realFolder) && realPath.at(realFolder.size()) == '/');
}

bool nameStaysInside(const QString& folder, const QString& name) {
    const QString cleanFolder = QDir::cleanPath(folder);
    // cleanPath collapses ".." as text, without following links. The folder ends in "/", so
    // "/pics/" + "../x" cleans to "/x", which does not start with "/pics/".
    const QString cleanPath = QDir::cleanPath(folder + name);
    if (cleanFolder == QLatin1String("/"))
        return cleanPath.startsWith(u'/');
    // A name that cleans to the folder itself (empty or ".") fails too, because cleanPath drops
    // the folder's trailing slash.
    return cleanPath.startsWith(cleanFolder + u'/');
}

ItemFileCheck checkItemFile(const QString& folder, const QString& name, bool allowOutsideLinks,
                            qint64 nowMs, bool readStart) {
    if (!nameStaysInside(folder, name)) {
        diag::event("skip", QStringLiteral("outside the folder: ") + name);
        return {};
    }
    const QString path = folder + name;
    const std::optional<ItemFileCheck> check = call<ItemFileCheck>(path, [=] {
        // Captured by value. A failed stat, or a path that is not a regular file, returns this
        // default Missing result.
        ItemFileCheck result;
        const QByteArray file = encodeFileName(path);
        struct stat st {};
        if (::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return result;
        if (!allowOutsideLinks) {
            const std::optional<QByteArray> real = realPathOf(file);
            // The folder is resolved as well, so that a folder reached through links compares in
            // the same resolved form as the file.
            const std::optional<QByteArray> realFolder = realPathOf(encodeFileName(folder));
            if (!real || !realFolder || !realPathInside(*real, *realFolder))
                return result;
        }
        result.stamp = stampFrom(st);
        // modifiedNs / 1000000 turns nanoseconds into the milliseconds that recentlyModified works
        // in.
        if (recentlyModified(result.stamp.modifiedNs / 1000000, nowMs)) {
            result.state = ItemFileState::Arriving;
            return result;
        }
        if (readStart) {
            // Non-blocking, so that a file swapped for a FIFO since the stat cannot hold the
            // thread. Whether the read succeeds is the opener's to report.
            const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                std::array<char, 4096> start{};
                // The bytes are discarded. The read runs inside the deadline, so a share too slow
                // to deliver the file's start makes the whole call miss it.
                [[maybe_unused]] const ssize_t got = ::read(fd, start.data(), start.size());
                ::close(fd);
            }
        }
        result.state = ItemFileState::Ready;
        return result;
    });
    // A call that missed its deadline or could not start gives a default check: Missing, with
    // stamp size -1. No skip line is written here; note reports the share's state instead.
    if (!check)
        return {};
    if (check->state == ItemFileState::Missing)
        diag::event("skip", QStringLiteral("missing, or a link out of the folder: ") + path);
    if (check->state == ItemFileState::Arriving)
        diag::event("skip", QStringLiteral("still arriving: ") + path);
    return *check;
}

std::optional<FileStamp> stampOf(const QString& path) {
    const std::optional<std::optional<FileStamp>> stamp =
        call<std::optional<FileStamp>>(path, [path]() -> std::optional<FileStamp> {
            struct stat st {};
            if (::stat(encodeFileName(path).constData(), &st) != 0)
                return std::nullopt;
            return stampFrom(st);
        });
    // Flattens the two levels: the result is nothing when the call did not come back, and also
    // when stat failed.
    return stamp ? *stamp : std::nullopt;
}

} // namespace share
