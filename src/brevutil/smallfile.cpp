#include "brevutil/smallfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

} // namespace

BoundedRead readBoundedFile(const QByteArray& path, qint64 maxBytes) {
    BoundedRead result;
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        result.error = errno;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        result.status = BoundedRead::Status::NotRegular;
        return result;
    }
    result.reportedSize = qint64(info.st_size);
    if (info.st_size > maxBytes) {
        result.status = BoundedRead::Status::TooLarge;
        return result;
    }
    // The size the system reports is only a hint (0 for /proc files): the read goes on to the end
    // of the file, and one byte past the limit is enough to know it is too large.
    result.bytes.reserve(qsizetype(info.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = BoundedRead::Status::Failed;
            result.error = errno;
            result.bytes.clear();
            return result;
        }
        if (n <= 0)
            break;
        if (result.bytes.size() + n > maxBytes) {
            result.status = BoundedRead::Status::TooLarge;
            result.bytes = QByteArray();
            return result;
        }
        result.bytes.append(buf, n);
    }
    result.status = BoundedRead::Status::Read;
    return result;
}

std::optional<QByteArray> readSmallFile(const QByteArray& path) {
    BoundedRead read = readBoundedFile(path, kSmallFileLimit);
    // A read that fails (a folder, at once) still tells the file from a missing one.
    if (read.status == BoundedRead::Status::Failed)
        return QByteArray();
    if (!read.ok())
        return std::nullopt;
    return std::move(read.bytes);
}
