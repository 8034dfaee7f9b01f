/*
 * Simulates the machine's hidraw calls over a real folder. plug and pullOut create or move away a
 * node file and record a Device under its name. open hands out descriptors numbered from 100
 * upward, each holding a shared pointer to the Device it opened; send, write replies and pull-outs
 * feed every matching descriptor's input queue. Every member takes the one mutex, and the
 * condition variable changed wakes poll and waitForPoll when input, the held flag or a device's
 * presence changes. The test knobs only set fields on the current Device, which the call methods
 * read on their next call.
 */
#include "FakeHidrawKernel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>

using Lock = std::lock_guard<std::mutex>;

FakeHidrawKernel::FakeHidrawKernel(const QString &folder) : folder(folder) {}

FakeHidrawKernel::~FakeHidrawKernel() = default;

// Finds the device plugged in now under node; a name never plugged ends the test through qFatal
// rather than letting a knob act on nothing. Callers hold the mutex.
FakeHidrawKernel::Device &FakeHidrawKernel::existing(const QString &node) const
{
    auto it = devices.find(node);
    if (it == devices.end())
        qFatal("FakeHidrawKernel: %s was never plugged in", qPrintable(node));
    return *it->second;
}

std::shared_ptr<FakeHidrawKernel::Device> FakeHidrawKernel::deviceAt(const char *path) const
{
    const QFileInfo file(QFile::decodeName(path));
    // Compares the directories rather than the text, so only files in the fake /dev folder can
    // reach a device.
    if (QDir(file.absolutePath()) != QDir(folder))
        return nullptr;
    auto it = devices.find(file.fileName());
    // A pulled-out device stays in devices, so that listNodes can still list it, but yields
    // nullptr here, so access and open answer ENOENT as for a missing file.
    return it == devices.end() || !it->second->present ? nullptr : it->second;
}

void FakeHidrawKernel::deliver(const Device *device, const QByteArray &report)
{
    // Matches by Device identity, not by name: descriptors left from an earlier plug-in under the
    // same name hold another Device and get nothing.
    for (auto &entry : descriptors)
        if (entry.second.device.get() == device)
            entry.second.input.push_back(report);
    changed.notify_all();
}

void FakeHidrawKernel::plug(const QString &node, quint16 vendorId, quint16 productId)
{
    {
        Lock lock(mutex);
        // A fresh Device replaces any under the same name; descriptors still holding the old one
        // keep it alive through their shared_ptr.
        auto device = std::make_shared<Device>();
        device->node = node;
        // The ids the info ioctl answers start equal to the listed ones until answerInfoWith
        // changes them.
        device->vendorId = device->infoVendorId = vendorId;
        device->productId = device->infoProductId = productId;
        devices[node] = device;
    }
    // Made after the lock is released; an empty file is all the folder needs to show the node.
    QFile file(folder + QLatin1Char('/') + node);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("FakeHidrawKernel: cannot make %s", qPrintable(file.fileName()));
}

void FakeHidrawKernel::pullOut(const QString &node, bool stillListed)
{
    {
        Lock lock(mutex);
        Device &device = existing(node);
        // From here read returns EIO once queued input is drained, write returns ENODEV and poll
        // reports POLLERR and POLLHUP; the notify wakes pollers at once.
        device.present = false;
        device.listed = stillListed;
        changed.notify_all();
    }
    // Moved away rather than removed: the file system must not give its inode to the next node.
    const QString from = folder + QLatin1Char('/') + node;
    // funeral counts pull-outs so every moved file gets its own name, e.g. the third pull-out goes
    // to graveyard/3.
    const QString to = graveyard.path() + QLatin1Char('/') + QString::number(++funeral);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        qFatal("FakeHidrawKernel: cannot take %s away", qPrintable(from));
}

void FakeHidrawKernel::setAccessible(const QString &node, bool accessible)
{
    {
        Lock lock(mutex);
        existing(node).accessible = accessible;
    }
    // As udev does it: the file's permissions change, and with them its times.
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // Only the accessible flag decides what access and open answer; the permission change gives
    // the file new times.
    QFile::setPermissions(folder + QLatin1Char('/') + node,
                          accessible ? owner | QFile::ReadGroup | QFile::WriteGroup : owner);
}

void FakeHidrawKernel::failOpens(const QString &node, int error)
{
    Lock lock(mutex);
    existing(node).openError = error;
}

void FakeHidrawKernel::failInfoIoctl(const QString &node, int error)
{
    Lock lock(mutex);
    existing(node).infoError = error;
}

void FakeHidrawKernel::answerInfoWith(const QString &node, quint16 vendorId, quint16 productId)
{
    Lock lock(mutex);
    existing(node).infoVendorId = vendorId;
    existing(node).infoProductId = productId;
}

void FakeHidrawKernel::failWrites(const QString &node, int error)
{
    Lock lock(mutex);
    existing(node).writeError = error;
}

void FakeHidrawKernel::takeWritesShort(const QString &node, int bytes)
{
    Lock lock(mutex);
    existing(node).shortWrite = bytes;
}

void FakeHidrawKernel::advanceClock(std::chrono::milliseconds by)
{
    Lock lock(mutex);
    // The clock that now returns starts at the real time of construction and moves only here.
    clock += by;
}

FakeHidrawKernel::Clock::time_point FakeHidrawKernel::now()
{
    Lock lock(mutex);
    return clock;
}

void FakeHidrawKernel::send(const QString &node, const QByteArray &report)
{
    Lock lock(mutex);
    deliver(&existing(node), report);
}

void FakeHidrawKernel::answerWrites(const QString &node, const QByteArray &reply)
{
    Lock lock(mutex);
    existing(node).reply = reply;
}

void FakeHidrawKernel::holdPollers(bool held)
{
    Lock lock(mutex);
    pollersHeld = held;
    changed.notify_all();
}

void FakeHidrawKernel::waitForPoll() const
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return polling > 0; });
}

int FakeHidrawKernel::kernelOpens(const QString &node) const
{
    Lock lock(mutex);
    return existing(node).opens;
}

int FakeHidrawKernel::openDescriptors() const
{
    Lock lock(mutex);
    return static_cast<int>(descriptors.size());
}

int FakeHidrawKernel::badCloses() const
{
    Lock lock(mutex);
    return bad;
}

int FakeHidrawKernel::listings() const
{
    Lock lock(mutex);
    return listCount;
}

int FakeHidrawKernel::accessChecks(const QString &node) const
{
    Lock lock(mutex);
    return existing(node).accessChecks;
}

QList<QByteArray> FakeHidrawKernel::written(const QString &node) const
{
    Lock lock(mutex);
    return existing(node).written;
}

QList<int> FakeHidrawKernel::pollTimeouts() const
{
    Lock lock(mutex);
    return timeouts;
}

std::vector<HidrawListing> FakeHidrawKernel::listNodes()
{
    Lock lock(mutex);
    // Counted even when nothing is listed, so tests can tell how often the backend listed again.
    ++listCount;
    std::vector<HidrawListing> listed;
    // std::map yields names in string order, so hidraw10 comes before hidraw2; a listed pulled-out
    // device is still reported.
    for (const auto &entry : devices)
        if (entry.second->listed)
            listed.push_back({entry.first, entry.second->vendorId, entry.second->productId, 0x0100});
    return listed;
}

int FakeHidrawKernel::access(const char *path, int)
{
    Lock lock(mutex);
    const std::shared_ptr<Device> device = deviceAt(path);
    if (!device) {
        errno = ENOENT;
        return -1;
    }
    // Counted before the permission check, so denied attempts show up too.
    ++device->accessChecks;
    if (!device->accessible) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int FakeHidrawKernel::open(const char *path, int)
{
    Lock lock(mutex);
    const std::shared_ptr<Device> device = deviceAt(path);
    if (!device) {
        errno = ENOENT;
        return -1;
    }
    if (!device->accessible || device->openError != 0) {
        // Inaccessibility wins: an inaccessible node gives EACCES even when failOpens set another
        // error.
        errno = device->accessible ? device->openError : EACCES;
        return -1;
    }
    ++device->opens;
    // The descriptor starts with an empty queue, so reports sent before this open never reach it.
    descriptors[nextDescriptor] = Descriptor{device, {}};
    return nextDescriptor++;
}

int FakeHidrawKernel::close(int fd)
{
    Lock lock(mutex);
    // Closing a descriptor that is not open, or closing it twice, adds to bad.
    if (descriptors.erase(fd) == 0) {
        ++bad;
        errno = EBADF;
        return -1;
    }
    return 0;
}

ssize_t FakeHidrawKernel::read(int fd, void *buffer, size_t size)
{
    Lock lock(mutex);
    auto it = descriptors.find(fd);
    if (it == descriptors.end()) {
        errno = EBADF;
        return -1;
    }
    Descriptor &d = it->second;
    // What came before the pull-out is still handed over, then the device is gone.
    if (d.input.empty()) {
        errno = d.device->present ? EAGAIN : EIO;
        return -1;
    }
    const QByteArray report = d.input.front();
    d.input.pop_front();
    // One report per read; a smaller buffer cuts it and the rest is lost, e.g. a 64-byte report
    // into a 16-byte buffer returns 16.
    const size_t n = std::min(size, static_cast<size_t>(report.size()));
    std::memcpy(buffer, report.constData(), n);
    return static_cast<ssize_t>(n);
}

ssize_t FakeHidrawKernel::write(int fd, const void *buffer, size_t size)
{
    Lock lock(mutex);
    auto it = descriptors.find(fd);
    if (it == descriptors.end()) {
        errno = EBADF;
        return -1;
    }
    Device &device = *it->second.device;
    if (!device.present || device.writeError != 0) {
        errno = device.present ? device.writeError : ENODEV;
        return -1;
    }
    // A report taken short gets no reply.
    const bool whole = device.shortWrite <= 0 || static_cast<size_t>(device.shortWrite) >= size;
    if (!whole)
        size = static_cast<size_t>(device.shortWrite);
    device.written.append(QByteArray(static_cast<const char *>(buffer), static_cast<int>(size)));
    // A null reply means answerWrites was never called; the reply goes to every descriptor of the
    // device, the writer's included.
    if (whole && !device.reply.isNull())
        deliver(&device, device.reply);
    return static_cast<ssize_t>(size);
}

int FakeHidrawKernel::poll(pollfd *fds, nfds_t count, int timeoutMs)
{
    if (count != 1)
        qFatal("FakeHidrawKernel: poll on %d descriptors", int(count));
    std::unique_lock<std::mutex> lock(mutex);
    // Recorded before the descriptor is checked, so even a poll on a closed descriptor leaves its
    // timeout.
    timeouts.append(timeoutMs);
    auto it = descriptors.find(fds->fd);
    if (it == descriptors.end()) {
        // An unknown descriptor answers at once with POLLNVAL and never waits.
        fds->revents = POLLNVAL;
        return 1;
    }
    const Descriptor &d = it->second;
    // While held, arrived input does not end the wait, but a pull-out still does.
    const auto ready = [this, &d] { return (!d.input.empty() && !pollersHeld) || !d.device->present; };
    // Counted before waiting and announced, so waitForPoll returns once this thread is inside.
    ++polling;
    changed.notify_all();
    // A negative timeout waits without limit; zero checks the predicate once and returns.
    if (timeoutMs < 0)
        changed.wait(lock, ready);
    else
        changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    --polling;
    fds->revents = 0;
    // Input is reported whenever it is queued when the wait ends, even while pollers are held and
    // the wait ran out.
    if (!d.input.empty())
        fds->revents |= POLLIN;
    if (!d.device->present)
        fds->revents |= POLLERR | POLLHUP;
    return fds->revents ? 1 : 0;
}

int FakeHidrawKernel::ioctl(int fd, unsigned long request, void *argument)
{
    Lock lock(mutex);
    auto it = descriptors.find(fd);
    if (it == descriptors.end()) {
        errno = EBADF;
        return -1;
    }
    const Device &device = *it->second.device;
    // Any request but HIDIOCGRAWINFO gets EINVAL, checked only after the descriptor.
    if (request != HIDIOCGRAWINFO) {
        errno = EINVAL;
        return -1;
    }
    if (device.infoError != 0) {
        errno = device.infoError;
        return -1;
    }
    auto *info = static_cast<hidraw_devinfo *>(argument);
    info->bustype = 3; // USB
    // The hidraw_devinfo fields are signed, so ids above 0x7FFF are kept as the same bits in a
    // negative value.
    info->vendor = static_cast<__s16>(device.infoVendorId);
    info->product = static_cast<__s16>(device.infoProductId);
    return 0;
}
