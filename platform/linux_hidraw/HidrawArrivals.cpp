/*
 * Turns changes in the watched folder into arrived and removed signals. Each folder change, and
 * the retry timer while a new node stays closed, runs rescan, which compares the listing with the
 * announced paths. A path still counts as there only while its node keeps the same identity, so a
 * file replaced under the same name is reported as removed, and later as arrived once it opens.
 */
#include "HidrawArrivals.h"
#include "HidrawKernel.h"

#include <algorithm>
#include <unistd.h>

HidrawArrivals::HidrawArrivals(HidrawKernel &kernel, const QString &folder, Listing present)
    : kernel(kernel), present(std::move(present)), watcher(QStringList{folder})
{
    // Single shot, and started again only while some node still waits, so the folder is looked at
    // every RetryMs only during such waits.
    retry.setSingleShot(true);
    retry.setInterval(RetryMs);
    connect(&retry, &QTimer::timeout, this, &HidrawArrivals::rescan);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &HidrawArrivals::rescan);
    for (const PresentNode &node : this->present())
        announced.emplace(node.hid.path, node.identity);
}

void HidrawArrivals::rescan()
{
    const std::vector<PresentNode> nodes = present();
    const auto presentAs = [&nodes](const QString &path, const NodeIdentity &identity) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const PresentNode &node) {
            return node.hid.path == path && node.identity == identity;
        });
    };

    // The state is brought up to date first and announced after, so that a receiver may search
    // or rescan at once.
    QStringList gone, came;
    for (auto it = announced.begin(); it != announced.end();) {
        if (presentAs(it->first, it->second)) {
            ++it;
            continue;
        }
        gone.append(it->first);
        it = announced.erase(it);
    }
    // A waiting entry whose node went, or whose file changed identity, is dropped, so a new file
    // under that path starts a fresh deadline.
    for (auto it = waiting.begin(); it != waiting.end();)
        it = presentAs(it->first, it->second.identity) ? std::next(it) : waiting.erase(it);

    const auto now = kernel.now();
    bool stillWaiting = false;
    for (const PresentNode &node : nodes) {
        const QString &path = node.hid.path;
        if (announced.count(path))
            continue;
        auto wait = waiting.find(path);
        if (wait == waiting.end())
            wait = waiting.emplace(path, Waiting{node.identity, now + std::chrono::milliseconds(AccessWaitMs)}).first;
        // Example: a node first seen at t=0 gets a deadline of 2000 ms; if access fails at t=100
        // it keeps waiting, and at t=2000 it is announced whether or not it may be opened.
        if (kernel.access(node.file.constData(), R_OK | W_OK) != 0 && now < wait->second.deadline) {
            stillWaiting = true;
            continue;
        }
        waiting.erase(wait);
        announced.emplace(path, node.identity);
        came.append(path);
    }
    if (stillWaiting && !retry.isActive())
        retry.start();

    for (const QString &path : gone)
        emit removed(path);
    for (const QString &path : came)
        emit arrived(path);
}
