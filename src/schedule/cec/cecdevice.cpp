/*
 * Wraps one kernel CEC device node as a CecDevice whose calls share one file descriptor, -1 while
 * closed. open closes any earlier descriptor first, ioctl retries a call interrupted by a signal,
 * and each call returns an errno value instead of -1.
 */
#include "schedule/cec/cecdevice.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

class KernelCecDevice : public CecDevice {
  public:
    explicit KernelCecDevice(QByteArray path) : path_(std::move(path)) {}
    // Qualified so the close run during destruction is plainly this class's own.
    ~KernelCecDevice() override { KernelCecDevice::close(); }

    int open() override {
        close();
        // Blocking, so that a transmit returns once the bus (and, when asked, the TV) answered.
        fd_ = ::open(path_.constData(), O_RDWR | O_CLOEXEC);
        return fd_ < 0 ? errno : 0;
    }
    int ioctl(unsigned long request, void* arg) override {
        // A call before open, or after close, gets EBADF without any system call.
        if (fd_ < 0)
            return EBADF;
        int result = 0;
        do
            result = ::ioctl(fd_, request, arg);
        while (result < 0 && errno == EINTR);
        return result < 0 ? errno : 0;
    }
    void close() override {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    QByteArray path_;
    int fd_ = -1;
};

} // namespace

std::unique_ptr<CecDevice> makeKernelCecDevice(const QByteArray& path) {
    return std::make_unique<KernelCecDevice>(path);
}
