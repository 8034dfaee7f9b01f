/*
 * Implements the HID system over hidapi on Linux. Enumeration renames each interface into the
 * Windows path form and hardware-id multi-string. Opening maps that path back to a /dev/hidraw
 * node. An inotify watch on /dev, drained on every search, decides whether the cached list under
 * the mutex is rebuilt. A QFileSystemWatcher, started by watchArrivalAndRemoval, drives
 * rescanNodes, which compares the present list with the announced one, emits removals and
 * arrivals, and retries nodes that are not yet readable and writable.
 */
#include "HidapiHidSystem.h"
#include "HidInterfaceNames.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const char DevFolder[] = "/dev";
// How often a node that does not open yet (its permissions not set yet) is looked at again.
constexpr int NodeRetryMs = 100;
// A node is retried every 100 ms and announced on its twentieth look, about two seconds after it
// first appeared, even if it is still not accessible.
constexpr int NodeRetries = 20;

class HidapiConnection : public HidConnection {
public:
    // Takes over the hidapi handle and closes it on destruction.
    explicit HidapiConnection(hid_device *device) : device(device) {}
    ~HidapiConnection() override { hid_close(device); }

    bool writeReport(const unsigned char *report, int size) override
    {
        // hidraw takes the report id in front, as Windows does.
        return size > 0 && hid_write(device, report, static_cast<size_t>(size)) == size;
    }

    int readReport(unsigned char *report, int capacity, int timeLimitMs) override
    {
        // Room is needed for the id byte and at least one data byte.
        if (capacity < 2)
            return -1;
        // The kernel hands unnumbered reports over without their id byte; Windows puts the 0 in front.
        report[0] = 0;
        // hidapi uses -1 to block and 0 to poll, the same meanings as NoTimeLimit and 0.
        const int n = hid_read_timeout(device, report + 1, static_cast<size_t>(capacity - 1), timeLimitMs);
        if (n < 0)
            return -1;
        // 64 data bytes come back as a length of 65; nothing read stays 0.
        return n == 0 ? 0 : n + 1;
    }

private:
    hid_device *const device;
};

QString nodeOf(const QString &path)
{
    const QString instance = HidInterfaceNames::instanceOf(path);
    // Only a bare instance like "hidraw3" maps to a node, here "/dev/hidraw3". Anything else
    // yields an empty node, so open returns nullptr.
    if (!instance.startsWith(QLatin1String("hidraw")) || instance.contains(QLatin1Char('/')))
        return {};
    return QLatin1String(DevFolder) + QLatin1Char('/') + instance;
}

int nodeNumber(const QString &node)
{
    // "hidraw12" gives 12; a name with no number after the prefix gives 0.
    return QFileInfo(node).fileName().mid(6).toInt();
}

} // namespace

HidapiHidSystem &HidapiHidSystem::instance()
{
    static HidapiHidSystem *system = new HidapiHidSystem; // lives to the end of the process
    return *system;
}

HidapiHidSystem::HidapiHidSystem()
{
    // hidapi must be initialised before the first enumeration.
    hid_init();
    // Non-blocking, so draining ends with EAGAIN instead of waiting.
    devWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // If the watch cannot be added, devWatch is -1 and every search re-enumerates.
    if (devWatch >= 0 && inotify_add_watch(devWatch, DevFolder, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        ::close(devWatch);
        devWatch = -1;
    }
    // Moving the object to the application thread makes the watcher's slot and the retry timer run
    // in that thread.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

HidapiHidSystem::~HidapiHidSystem()
{
    if (devWatch >= 0)
        ::close(devWatch);
}

bool HidapiHidSystem::devChangedSinceLastSearch()
{
    if (devWatch < 0)
        return true;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(devWatch, buffer, sizeof buffer);
        if (n <= 0)
            break; // EAGAIN: drained
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // An overflow means events were lost, so it counts as a change. Otherwise only names
            // starting with "hidraw" matter.
            if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && std::strncmp(event->name, "hidraw", 6) == 0))
                changed = true;
            // Each record is the fixed header followed by len name bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

std::vector<HidInterface> HidapiHidSystem::enumerate()
{
    std::vector<std::pair<int, HidInterface>> found;
    // Vendor and product 0 enumerate every HID device.
    hid_device_info *all = hid_enumerate(0, 0);
    for (hid_device_info *info = all; info; info = info->next) {
        const QString node = QString::fromLocal8Bit(info->path);
        const QString instance = QFileInfo(node).fileName();
        HidInterface hid;
        hid.path = HidInterfaceNames::interfacePath(info->vendor_id, info->product_id, instance);
        hid.hardwareId = HidInterfaceNames::hardwareId(info->vendor_id, info->product_id, info->release_number);
        hid.vendorId = info->vendor_id;
        hid.productId = info->product_id;
        // A path already found keeps its first entry; later entries with the same path are
        // dropped.
        const bool seen = std::any_of(found.begin(), found.end(),
                                      [&](const auto &entry) { return entry.second.path == hid.path; });
        if (!seen)
            found.emplace_back(nodeNumber(node), hid);
    }
    hid_free_enumeration(all);
    // In node order, as a search on Windows lists interfaces in a stable order.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<HidInterface> result;
    result.reserve(found.size());
    for (auto &entry : found)
        result.push_back(std::move(entry.second));
    return result;
}

std::vector<HidInterface> HidapiHidSystem::presentInterfaces()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Drain first, then enumerate: a node that comes meanwhile is seen by the next search.
    if (devChangedSinceLastSearch() || !haveList) {
        // The first search always enumerates because haveList is still false.
        interfaces = enumerate();
        haveList = true;
    }
    return interfaces;
}

std::unique_ptr<HidConnection> HidapiHidSystem::open(const QString &path)
{
    const QString node = nodeOf(path);
    if (node.isEmpty())
        return nullptr;
    hid_device *device = hid_open_path(node.toLocal8Bit().constData());
    if (!device)
        return nullptr;
    return std::make_unique<HidapiConnection>(device);
}

void HidapiHidSystem::watchArrivalAndRemoval()
{
    // A second call does nothing; without an application object nothing is watched.
    if (watcher || !QCoreApplication::instance())
        return;
    // Owned by the application, so that it goes before the event dispatcher does.
    watcher = new QFileSystemWatcher(QStringList{QLatin1String(DevFolder)}, QCoreApplication::instance());
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &HidapiHidSystem::rescanNodes);
    // Interfaces present at this point are recorded as announced without signals, so only later
    // changes emit.
    for (const HidInterface &hid : presentInterfaces())
        announced.emplace(hid.path, hid);
}

void HidapiHidSystem::rescanNodes()
{
    std::map<QString, HidInterface> present;
    for (const HidInterface &hid : presentInterfaces())
        present.emplace(hid.path, hid);

    // Each announced path that is no longer present is dropped from both maps and reported as
    // removed.
    for (auto it = announced.begin(); it != announced.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        const QString path = it->first;
        it = announced.erase(it);
        notYetOpenable.erase(path);
        emit interfaceRemoved(path);
    }

    bool waiting = false;
    for (const auto &entry : present) {
        const QString &path = entry.first;
        if (announced.count(path))
            continue;
        // A node may not open for a moment after it appears, until its permissions are set.
        const QByteArray node = nodeOf(path).toLocal8Bit();
        // A path seen for the first time starts at 0 tries.
        int &tries = notYetOpenable[path];
        if (::access(node.constData(), R_OK | W_OK) != 0 && ++tries < NodeRetries) {
            waiting = true;
            continue;
        }
        notYetOpenable.erase(path);
        announced.emplace(path, entry.second);
        emit interfaceArrived(path);
    }
    // Each pass that leaves a path waiting schedules exactly one further pass.
    if (waiting)
        QTimer::singleShot(NodeRetryMs, this, &HidapiHidSystem::rescanNodes);
}
