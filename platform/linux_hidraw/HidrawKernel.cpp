#include "HidrawKernel.h"

#include <QFileInfo>

#include <hidapi.h>

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// hidapi keeps process-wide state (its initialisation, the text of the last error) without a
// lock: two threads in hid_enumerate at once free the same error text twice. Every hidapi call
// of the process goes through here, under this one lock.
std::mutex hidapiLock;

class MachineKernel : public HidrawKernel {
public:
    std::vector<HidrawListing> listNodes() override
    {
        std::vector<HidrawListing> nodes;
        std::lock_guard<std::mutex> lock(hidapiLock);
        if (hid_init() != 0)
            return nodes;
        hid_device_info *all = hid_enumerate(0, 0);
        for (const hid_device_info *info = all; info; info = info->next) {
            HidrawListing listing;
            listing.node = QFileInfo(QString::fromLocal8Bit(info->path)).fileName();
            listing.vendorId = info->vendor_id;
            listing.productId = info->product_id;
            listing.release = info->release_number;
            // hidapi lists a node once for each of its top-level usages.
            const bool seen = std::any_of(nodes.begin(), nodes.end(),
                                          [&](const HidrawListing &n) { return n.node == listing.node; });
            if (!seen)
                nodes.push_back(listing);
        }
        hid_free_enumeration(all);
        return nodes;
    }

    int access(const char *path, int mode) override { return ::access(path, mode); }
    int open(const char *path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    ssize_t read(int fd, void *buffer, size_t size) override { return ::read(fd, buffer, size); }
    ssize_t write(int fd, const void *buffer, size_t size) override { return ::write(fd, buffer, size); }
    int poll(pollfd *fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
    int ioctl(int fd, unsigned long request, void *argument) override { return ::ioctl(fd, request, argument); }
    Clock::time_point now() override { return Clock::now(); }
};

} // namespace

HidrawKernel &HidrawKernel::machine()
{
    static MachineKernel *kernel = new MachineKernel; // used by the backend to the end of the process
    return *kernel;
}
