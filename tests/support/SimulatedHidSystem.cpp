/*
 * A simulated HID system that installs itself in place of the current one for as long as the
 * object lives. Plugged interfaces sit in a shared Core under one mutex. Each open() gives a
 * Connection with its own input queue, and a report written to a remote goes to its
 * SimulatedRemote, whose replies are queued on every open handle; readers wait on the Core's
 * condition variable. Plugging and unplugging change the list under the lock and are announced
 * through the system's signals after the lock is released. Connections share the Core, so they
 * outlive the system object.
 */
#include "SimulatedHidSystem.h"

#include "HidInterfaceNames.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using Lock = std::lock_guard<std::mutex>;

namespace sim {

Interface *Core::find(const QString &path)
{
    for (auto &hid : interfaces)
        if (hid->path == path)
            return hid.get();
    return nullptr;
}

bool Core::unplug(Interface *hid)
{
    // An interface already out gives false, so callers announce its removal only once.
    if (!hid->present)
        return false;
    hid->present = false;
    hid->replyUnread = false;
    for (auto &queue : hid->openQueues) {
        queue->dead = true;
        queue->reports.clear();
    }
    // Queues are marked dead and emptied before readers are woken, so a blocked read returns -1 at
    // once instead of waiting out its limit.
    inputArrived.notify_all();
    return true;
}

void announceRemoval(Core *core, const QString &path)
{
    // The pointer is read under the lock, and the signal is emitted without it. A slot may call
    // back into the system, which takes the same non-recursive mutex.
    SimulatedHidSystem *system;
    {
        Lock lock(core->mutex);
        system = core->system;
    }
    if (system)
        emit system->interfaceRemoved(path);
}

void announceArrival(Core *core, const QString &path)
{
    SimulatedHidSystem *system;
    {
        Lock lock(core->mutex);
        system = core->system;
    }
    if (system)
        emit system->interfaceArrived(path);
}

namespace {

class Connection : public HidConnection {
public:
    Connection(std::shared_ptr<Core> core, Interface *hid, std::shared_ptr<InputQueue> queue)
        : core(std::move(core)), hid(hid), queue(std::move(queue))
    {
    }

    ~Connection() override
    {
        Lock lock(core->mutex);
        auto &open = hid->openQueues;
        // Removing the queue means later replies are no longer queued for this handle, and
        // openHandles drops by one.
        open.erase(std::remove(open.begin(), open.end(), queue), open.end());
    }

    bool writeReport(const unsigned char *report, int size) override
    {
        const QByteArray bytes(reinterpret_cast<const char *>(report), size);
        bool pulledOut = false;
        {
            std::unique_lock<std::mutex> lock(core->mutex);
            // Windows takes exactly one report of the device's size.
            if (queue->dead || size != SimFrame::ReportSize)
                return false;
            if (hid->remote) {
                hid->remote->holdIfDue(lock, bytes);
                if (queue->dead) // pulled out while it was held
                    return false;
            }
            // A pull-out that is due at this write unplugs the interface instead: the report is
            // not recorded, and the write fails.
            if (hid->remote && hid->remote->pullOutDue()) {
                core->unplug(hid);
                pulledOut = true;
            } else {
                hid->written.append(bytes);
                if (hid->remote) {
                    // replyUnread is still set when a reply was queued that no handle has taken
                    // yet, so this write counts as interleaved with that reply.
                    const bool interleaved = hid->replyUnread;
                    const std::vector<QByteArray> replies = hid->remote->take(bytes);
                    if (interleaved)
                        hid->remote->noteInterleaved();
                    for (const QByteArray &reply : replies) {
                        // Every open handle gets its own copy of each reply.
                        for (auto &open : hid->openQueues)
                            open->reports.push_back(reply);
                        hid->replyUnread = true;
                    }
                    core->inputArrived.notify_all();
                }
            }
        }
        // The removal is announced only after the lock is released.
        if (pulledOut)
            announceRemoval(core.get(), hid->path);
        return !pulledOut;
    }

    int readReport(unsigned char *report, int capacity, int timeLimitMs) override
    {
        std::unique_lock<std::mutex> lock(core->mutex);
        // A dead queue also ends the wait, so a pull-out wakes a reader without waiting out the
        // time limit.
        const auto ready = [this] { return queue->dead || !queue->reports.empty(); };
        // A silent device really keeps the reader waiting for the whole time limit.
        if (timeLimitMs < 0)
            core->inputArrived.wait(lock, ready);
        else
            core->inputArrived.wait_for(lock, std::chrono::milliseconds(timeLimitMs), ready);
        const int n = take(report, capacity);
        // A read counts as timed out only when it got nothing under a non-zero limit. A limit of
        // 50 ms with no reply records {50, true}; a limit of 0 is a poll and never counts.
        hid->reads.append({timeLimitMs, n == 0 && timeLimitMs != 0});
        return n;
    }

private:
    // The next report into `report` (lock held): its length, 0 when none is there, -1 when
    // the device is gone or the report does not fit.
    int take(unsigned char *report, int capacity)
    {
        if (queue->dead)
            return -1;
        if (queue->reports.empty())
            return 0;
        const QByteArray next = queue->reports.front();
        // A report too big for the caller's buffer stays queued, and the read gives -1.
        if (capacity < next.size())
            return -1;
        queue->reports.pop_front();
        // A report taken by any handle clears the flag for the whole interface.
        hid->replyUnread = false;
        std::memcpy(report, next.constData(), static_cast<std::size_t>(next.size()));
        return next.size();
    }

    std::shared_ptr<Core> core;
    Interface *const hid;
    std::shared_ptr<InputQueue> queue;
};

} // namespace
} // namespace sim

SimulatedHidSystem::SimulatedHidSystem() : core(std::make_shared<sim::Core>())
{
    core->system = this;
    // The system that was installed before is kept and put back by the destructor, so nested
    // simulated systems unwind in reverse order.
    previous = HidSystem::install(this);
}

SimulatedHidSystem::~SimulatedHidSystem()
{
    HidSystem::install(previous);
    Lock lock(core->mutex);
    // Cleared after the previous system is put back, so announcements from connections that are
    // still open then emit nothing.
    core->system = nullptr;
}

QByteArray SimulatedHidSystem::hardwareId(quint16 vendorId, quint16 productId, quint16 release)
{
    return HidInterfaceNames::hardwareId(vendorId, productId, release);
}

QString SimulatedHidSystem::interfacePath(quint16 vendorId, quint16 productId, int instance)
{
    // Default paths are numbered by the instance count; the third interface plugged gets the
    // instance "sim&3".
    return HidInterfaceNames::interfacePath(vendorId, productId, QStringLiteral("sim&%1").arg(instance));
}

sim::Interface *SimulatedHidSystem::add(const QByteArray &hardwareId, QString path, quint16 vendorId,
                                        quint16 productId, bool remote)
{
    sim::Interface *hid;
    {
        Lock lock(core->mutex);
        // The count goes up even when a path is given, so default paths never repeat.
        ++core->instances;
        if (path.isEmpty())
            path = interfacePath(vendorId, productId, core->instances);
        // A duplicate path stops the test run at once, since lookups by path would find only the
        // first interface.
        if (core->find(path))
            qFatal("SimulatedHidSystem: two interfaces with the path %s", qPrintable(path));
        auto entry = std::make_unique<sim::Interface>();
        entry->path = path;
        entry->hardwareId = hardwareId;
        entry->vendorId = vendorId;
        entry->productId = productId;
        // The remote is in place before the arrival is announced.
        if (remote)
            entry->remote = std::make_unique<SimulatedRemote>(core.get(), entry.get());
        hid = entry.get();
        core->interfaces.push_back(std::move(entry));
    }
    sim::announceArrival(core.get(), path);
    return hid;
}

sim::Interface *SimulatedHidSystem::existing(const QString &path) const
{
    // The caller holds the lock. An unknown path stops the test run instead of returning null.
    sim::Interface *hid = core->find(path);
    if (!hid)
        qFatal("SimulatedHidSystem: no interface %s", qPrintable(path));
    return hid;
}

SimulatedRemote &SimulatedHidSystem::plugRemote(quint16 vendorId, quint16 productId)
{
    return *add(hardwareId(vendorId, productId), QString(), vendorId, productId, true)->remote;
}

SimulatedRemote &SimulatedHidSystem::plugRemote(const QByteArray &hardwareId, const QString &path)
{
    // A remote plugged with a given hardware ID and path is listed with vendor and product 0.
    return *add(hardwareId, path, 0, 0, true)->remote;
}

QString SimulatedHidSystem::plugOtherDevice(quint16 vendorId, quint16 productId)
{
    return add(hardwareId(vendorId, productId), QString(), vendorId, productId, false)->path;
}

QString SimulatedHidSystem::plugInterface(const QByteArray &hardwareId, const QString &path)
{
    return add(hardwareId, path, 0, 0, false)->path;
}

void SimulatedHidSystem::unplug(const QString &path)
{
    SimulatedRemote *remote;
    bool removed = false;
    {
        Lock lock(core->mutex);
        sim::Interface *hid = existing(path);
        remote = hid->remote.get();
        // A remote is pulled out through SimulatedRemote after the lock is released. Any other
        // device is unplugged here and announced only when it was present.
        if (!remote)
            removed = core->unplug(hid);
    }
    if (remote)
        remote->pullOut(); // the remote forgets its state as well
    else if (removed)
        sim::announceRemoval(core.get(), path);
}

void SimulatedHidSystem::plugBackIn(const QString &path)
{
    SimulatedRemote *remote;
    bool arrived = false;
    {
        Lock lock(core->mutex);
        sim::Interface *hid = existing(path);
        remote = hid->remote.get();
        if (!remote && !hid->present) {
            auto it = std::find_if(core->interfaces.begin(), core->interfaces.end(),
                                   [hid](const auto &entry) { return entry.get() == hid; });
            // Rotating moves the interface to the end, so one plugged back in lists after the
            // others. For example, A, B, C with A plugged back in becomes B, C, A.
            std::rotate(it, it + 1, core->interfaces.end());
            hid->present = arrived = true;
        }
    }
    if (remote)
        remote->plugBackIn();
    else if (arrived)
        sim::announceArrival(core.get(), path);
}

QList<QByteArray> SimulatedHidSystem::reportsWrittenTo(const QString &path) const
{
    Lock lock(core->mutex);
    return existing(path)->written;
}

int SimulatedHidSystem::openHandles(const QString &path) const
{
    Lock lock(core->mutex);
    return static_cast<int>(existing(path)->openQueues.size());
}

int SimulatedHidSystem::peakOpenHandles(const QString &path) const
{
    Lock lock(core->mutex);
    return existing(path)->peakOpen;
}

int SimulatedHidSystem::opensOf(const QString &path) const
{
    Lock lock(core->mutex);
    return existing(path)->opens;
}

void SimulatedHidSystem::refuseOpens(const QString &path, int allowFirst)
{
    Lock lock(core->mutex);
    existing(path)->opensAllowed = allowFirst;
}

std::vector<HidInterface> SimulatedHidSystem::presentInterfaces()
{
    Lock lock(core->mutex);
    std::vector<HidInterface> present;
    present.reserve(core->interfaces.size());
    // Only present interfaces are listed, in plug order.
    for (const auto &hid : core->interfaces)
        if (hid->present)
            present.push_back({hid->path, hid->hardwareId, hid->vendorId, hid->productId});
    return present;
}

std::unique_ptr<HidConnection> SimulatedHidSystem::open(const QString &path)
{
    Lock lock(core->mutex);
    sim::Interface *hid = core->find(path);
    // opensAllowed 0 refuses the open, a positive value counts down, and -1 never limits.
    // refuseOpens(path, 1) lets one open through and refuses the next.
    if (!hid || !hid->present || hid->opensAllowed == 0)
        return nullptr;
    if (hid->opensAllowed > 0)
        --hid->opensAllowed;
    auto queue = std::make_shared<sim::InputQueue>();
    hid->openQueues.push_back(queue);
    ++hid->opens;
    // peakOpen records the most handles that were open at the same time on this interface.
    hid->peakOpen = std::max(hid->peakOpen, static_cast<int>(hid->openQueues.size()));
    return std::make_unique<sim::Connection>(core, hid, std::move(queue));
}
