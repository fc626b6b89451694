/*
 * Writes the bytes under a temporary name made by mkostemp in the target's own folder, gives it
 * the permissions the umask allows, writes it in full and flushes it, and then renames it over the
 * target. Any failure removes the temporary file and raises EInOutError with the system's reason.
 */
#include "core/atomicfile.h"

#include "core/errors.h"
#include "core/filenames.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& path, int err) {
    throw EInOutError(QStringLiteral("%1 cannot be written: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

// A single write may take fewer bytes than asked, so this loops until all are written. A call
// interrupted by a signal (EINTR) is retried, and any other failure or a zero return gives false.
bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QByteArray target = encodeFileName(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    const QByteArray name = slash < 0 ? target : target.mid(slash + 1);
    // For "pics/a.png" the template is "pics/.a.png.XXXXXX"; mkostemp replaces the six X's in
    // place and opens the file.
    QByteArray temp = folder + '.' + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        fail(path, errno);
    // Readable by the collectors of the site, as a file made with the usual umask would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // errno is saved here because close and rename below may overwrite it, and the reason reported
    // for a failed write must be the write's own.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.constData(), target.constData()) != 0) {
        const int err = !written ? writeError : errno;
        ::unlink(temp.constData());
        fail(path, err);
    }
}
