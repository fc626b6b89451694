#pragma once

#include <QByteArray>
#include <memory>

// One HDMI-CEC adapter of the kernel (/dev/cecN), reached by open and ioctl only, so that the
// exchange with the TV can be driven by a test's fake. Calls may block (a transmit waits for the
// bus and for the TV's answer), so they run on a worker thread, never on the user-interface
// thread. Each returns 0 or the errno of the failure.
class CecDevice {
  public:
    virtual ~CecDevice() = default;
    virtual int open() = 0;
    virtual int ioctl(unsigned long request, void* arg) = 0;
    virtual void close() = 0;
};

std::unique_ptr<CecDevice> makeKernelCecDevice(const QByteArray& path);
