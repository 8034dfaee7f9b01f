#pragma once
// The calls the Linux HID backend makes to the machine: the list of hidraw nodes, and the few
// kernel calls on a node. The machine's own implementation lists through hidapi and calls the
// kernel; the tests put a fake in its place that can refuse an open, fail the info ioctl, cut a
// report short or pull a device out at any moment, and moves the clock by hand. Failures come as
// -1 with errno set, as from the kernel.
#include <QString>

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <vector>

struct HidrawListing {
    QString node; // the node's file name, like "hidraw3"
    quint16 vendorId = 0;
    quint16 productId = 0;
    quint16 release = 0;
};

class HidrawKernel {
public:
    using Clock = std::chrono::steady_clock;

    // The machine's own calls; lives to the end of the process.
    static HidrawKernel &machine();

    virtual ~HidrawKernel() = default;
    // The hidraw nodes the system lists, each once. Taken from sysfs, so it may still list a
    // device whose node is already gone.
    virtual std::vector<HidrawListing> listNodes() = 0;
    virtual int access(const char *path, int mode) = 0;
    virtual int open(const char *path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void *buffer, size_t size) = 0;
    virtual ssize_t write(int fd, const void *buffer, size_t size) = 0;
    virtual int poll(pollfd *fds, nfds_t count, int timeoutMs) = 0;
    virtual int ioctl(int fd, unsigned long request, void *argument) = 0;
    // The clock that a new node's access wait is measured on.
    virtual Clock::time_point now() = 0;
};
