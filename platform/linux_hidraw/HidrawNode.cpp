#include "HidrawNode.h"
#include "HidrawKernel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

namespace {

using Clock = std::chrono::steady_clock;

// Windows keeps 32 input reports for each handle and drops the oldest; a handle that never
// reads (a write handle) must not hoard every report.
constexpr std::size_t ReportsKept = 32;
// More than any report of the devices we open; the kernel cuts a longer one short.
constexpr std::size_t LongestReport = 4096;

// What the kernel says on a descriptor whose device was pulled out. Not EPIPE: a write to a
// stalled endpoint fails with it while the device stays.
bool meansGone(int error)
{
    return error == ENODEV || error == EIO;
}

// Whole milliseconds to the deadline for poll(2), rounded down so that it never waits past it.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::floor<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

class HidrawNode::Handle : public HidConnection {
public:
    explicit Handle(std::shared_ptr<HidrawNode> node) : node(std::move(node)) {}
    ~Handle() override { node->detach(&queue); }

    bool writeReport(const unsigned char *report, int size) override { return node->write(report, size); }
    int readReport(unsigned char *report, int capacity, int timeLimitMs) override
    {
        return node->read(queue, report, capacity, timeLimitMs);
    }

    InputQueue queue;

private:
    const std::shared_ptr<HidrawNode> node;
};

std::shared_ptr<HidrawNode> HidrawNode::open(HidrawKernel &kernel, const PresentNode &node,
                                             HidrawOpenFailure &failure)
{
    // Not through hidapi: its open frees the device and then uses it when the device is pulled
    // out between the open and its descriptor ioctl.
    const int fd = kernel.open(node.file.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failure = HidrawOpenFailure{errno};
        return nullptr;
    }
    // Node names are reused: make sure the device behind it is still the listed one.
    hidraw_devinfo info{};
    if (kernel.ioctl(fd, HIDIOCGRAWINFO, &info) < 0) {
        failure = HidrawOpenFailure{errno};
        kernel.close(fd);
        return nullptr;
    }
    const auto vendorId = static_cast<quint16>(info.vendor);
    const auto productId = static_cast<quint16>(info.product);
    if (vendorId != node.hid.vendorId || productId != node.hid.productId) {
        failure = HidrawOpenFailure{0, vendorId, productId};
        kernel.close(fd);
        return nullptr;
    }
    return std::shared_ptr<HidrawNode>(new HidrawNode(kernel, fd, node.identity));
}

HidrawNode::HidrawNode(HidrawKernel &kernel, int fd, const NodeIdentity &identity)
    : kernel(kernel), fd(fd), fileIdentity(identity)
{
}

HidrawNode::~HidrawNode()
{
    kernel.close(fd);
}

std::unique_ptr<HidConnection> HidrawNode::connect()
{
    auto handle = std::make_unique<Handle>(shared_from_this());
    Locked lock(mutex);
    // What came before the open goes to the handles that were already open. While a reader polls,
    // what is waiting is left to it: taken here, it would leave that reader waiting in poll.
    if (!polling)
        takeWaitingReports(lock);
    if (dead)
        return nullptr; // detaches nothing: the queue was never added
    queues.push_back(&handle->queue);
    return handle;
}

void HidrawNode::detach(InputQueue *queue)
{
    Locked lock(mutex);
    queues.erase(std::remove(queues.begin(), queues.end(), queue), queues.end());
}

void HidrawNode::markDead(const Locked &)
{
    dead = true;
    reportsTaken.notify_all();
}

void HidrawNode::takeWaitingReports(const Locked &lock)
{
    unsigned char buffer[LongestReport];
    bool took = false;
    while (!dead) {
        const ssize_t n = kernel.read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (meansGone(errno))
                markDead(lock);
            break; // EAGAIN: nothing more waiting
        }
        if (n == 0)
            break;
        // The kernel hands unnumbered reports over without their id byte; Windows puts the 0 in front.
        QByteArray report(1, '\0');
        report.append(reinterpret_cast<const char *>(buffer), static_cast<int>(n));
        for (InputQueue *queue : queues) {
            if (queue->reports.size() == ReportsKept)
                queue->reports.pop_front();
            queue->reports.push_back(report);
        }
        took = true;
    }
    if (took)
        reportsTaken.notify_all();
}

int HidrawNode::read(InputQueue &queue, unsigned char *report, int capacity, int timeLimitMs)
{
    const bool noLimit = timeLimitMs < 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(noLimit ? 0 : timeLimitMs);
    Locked lock(mutex);
    for (;;) {
        // Only the reader that polls, or anyone while no one does, takes from the node: a report
        // taken behind the poller's back would leave it waiting for one that has come.
        if (!polling)
            takeWaitingReports(lock);
        if (dead)
            return -1;
        if (!queue.reports.empty()) {
            const QByteArray &next = queue.reports.front();
            if (capacity < next.size()) {
                // A report of another length (a numbered one carries its id as well) fails this
                // read only: left at the front it would fail every read after it.
                queue.reports.pop_front();
                return -1;
            }
            const int size = next.size();
            std::memcpy(report, next.constData(), static_cast<std::size_t>(size));
            queue.reports.pop_front();
            return size;
        }
        const int waitMs = noLimit ? -1 : millisecondsUntil(deadline);
        if (waitMs == 0)
            return 0;
        if (polling) {
            // Another handle's reader polls for everyone; it wakes us when it took reports or left.
            if (noLimit)
                reportsTaken.wait(lock);
            else
                reportsTaken.wait_until(lock, deadline);
            continue;
        }
        polling = true;
        lock.unlock();
        pollfd waiting{fd, POLLIN, 0};
        const int ready = kernel.poll(&waiting, 1, waitMs);
        const int pollError = errno;
        lock.lock();
        polling = false;
        reportsTaken.notify_all(); // someone else may poll now
        if (ready < 0 && pollError != EINTR)
            return -1;
        if (ready > 0 && (waiting.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            takeWaitingReports(lock);
            markDead(lock);
        }
    }
}

bool HidrawNode::write(const unsigned char *report, int size)
{
    {
        Locked lock(mutex);
        if (dead)
            return false;
    }
    if (size <= 0)
        return false;
    // hidraw takes the report id in front, as Windows does; straight to the device, without the
    // lock, so that a slow write never holds up the readers.
    ssize_t n;
    do
        n = kernel.write(fd, report, static_cast<std::size_t>(size));
    while (n < 0 && errno == EINTR);
    if (n < 0 && meansGone(errno)) {
        Locked lock(mutex);
        markDead(lock);
    }
    // A report the kernel took short did not reach the device whole.
    return n == size;
}
