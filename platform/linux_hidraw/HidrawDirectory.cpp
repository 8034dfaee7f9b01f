/*
 * Lists the hidraw nodes in the watched folder and keeps the list behind a mutex. present() drains
 * the inotify descriptor and lists anew only when a hidraw entry came or went, or on its first
 * call. Each listed node carries the stat identity of its file, and a node whose file is missing
 * is left out.
 */
#include "HidrawDirectory.h"
#include "HidInterfaceNames.h"
#include "HidrawKernel.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The node number of a name like "hidraw12"; -1 for anything else.
int nodeNumber(const QString &node)
{
    // At most six digits keeps toInt within int range; names such as "hidraw" or "hidraw1a" give
    // -1 and are skipped.
    static const QRegularExpression form(QStringLiteral("^hidraw(\\d{1,6})$"));
    const QRegularExpressionMatch match = form.match(node);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// False when the file is not there.
bool identityOf(const QByteArray &file, NodeIdentity *identity)
{
    struct stat status;
    if (::stat(file.constData(), &status) != 0)
        return false;
    // st_rdev names the character device and st_ino the file itself, so a device plugged in again
    // under the same name yields another identity.
    identity->device = status.st_rdev;
    identity->inode = status.st_ino;
    return true;
}

} // namespace

HidrawDirectory::HidrawDirectory(HidrawKernel &kernel, const QString &folder) : kernel(kernel), watchedFolder(folder)
{
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a watch descriptor the kept list is never trusted: changedSinceLastListing then
    // returns true, and every search lists anew.
    if (watch >= 0 && inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        ::close(watch);
        watch = -1;
    }
}

HidrawDirectory::~HidrawDirectory()
{
    if (watch >= 0)
        ::close(watch);
}

bool HidrawDirectory::changedSinceLastListing()
{
    if (watch < 0)
        return true;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0)
            break; // EAGAIN: drained
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // An overflow means events were lost, so it counts as a change; events for other names
            // in the folder are ignored.
            if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && std::strncmp(event->name, "hidraw", 6) == 0))
                changed = true;
            // Each event is the fixed header followed by len bytes of name, padding included, so
            // this steps to the next record in the buffer.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

std::vector<PresentNode> HidrawDirectory::list()
{
    std::vector<std::pair<int, PresentNode>> found;
    for (const HidrawListing &listing : kernel.listNodes()) {
        const int number = nodeNumber(listing.node);
        if (number < 0)
            continue;
        PresentNode node;
        node.file = QFile::encodeName(watchedFolder + QLatin1Char('/') + listing.node);
        if (!identityOf(node.file, &node.identity))
            continue;
        node.hid.path = HidInterfaceNames::interfacePath(listing.vendorId, listing.productId, listing.node);
        node.hid.hardwareId = HidInterfaceNames::hardwareId(listing.vendorId, listing.productId, listing.release);
        node.hid.vendorId = listing.vendorId;
        node.hid.productId = listing.productId;
        found.emplace_back(number, std::move(node));
    }
    // Sorted by node number, so hidraw2 comes before hidraw10, which string order would not give.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<PresentNode> result;
    result.reserve(found.size());
    for (auto &entry : found)
        result.push_back(std::move(entry.second));
    return result;
}

std::vector<PresentNode> HidrawDirectory::present(bool *relisted)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Drain first, then list: a node that comes meanwhile is seen by the next search.
    const bool relist = changedSinceLastListing() || !haveList;
    if (relist) {
        nodes = list();
        haveList = true;
    }
    if (relisted)
        *relisted = relist;
    // Returns a copy of the kept list, so the caller uses it outside the lock.
    return nodes;
}
