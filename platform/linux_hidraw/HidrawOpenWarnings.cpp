/*
 * Logs why a present node did not open, at most once for each plug-in of a file. Each file with
 * its identity has a PlugIn record, whose quiet period starts when it is first listed and gives a
 * new node time to get its permissions before a failure is told. listed() keeps the records in
 * step with each fresh listing. Nodes of the first listing get no quiet period, so a failure on
 * them is told at once.
 */
#include "HidrawOpenWarnings.h"
#include "HidrawArrivals.h"
#include "HidrawKernel.h"
#include "HidrawNode.h"

#include <QFile>
#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

QString ids(quint16 vendorId, quint16 productId)
{
    // Four lowercase hex digits each: for example, ids 1 and 0x2a give "0001:002a".
    return QStringLiteral("%1:%2").arg(vendorId, 4, 16, QLatin1Char('0')).arg(productId, 4, 16, QLatin1Char('0'));
}

} // namespace

HidrawOpenWarnings::HidrawOpenWarnings(HidrawKernel &kernel) : kernel(kernel) {}

HidrawOpenWarnings::PlugIn &HidrawOpenWarnings::plugIn(const std::lock_guard<std::mutex> &, const PresentNode &node)
{
    auto it = plugIns.find(node.file);
    // A record with another identity belongs to an earlier file under the same name, so it is
    // replaced, and its told flag starts over.
    if (it == plugIns.end() || it->second.identity != node.identity) {
        const auto wait = firstListing ? std::chrono::milliseconds(0) : std::chrono::milliseconds(HidrawArrivals::AccessWaitMs);
        it = plugIns.insert_or_assign(node.file, PlugIn{node.identity, kernel.now() + wait}).first;
    }
    return it->second;
}

void HidrawOpenWarnings::listed(const std::vector<PresentNode> &present)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = plugIns.begin(); it != plugIns.end();) {
        const bool stays = std::any_of(present.begin(), present.end(), [&](const PresentNode &node) {
            return node.file == it->first && node.identity == it->second.identity;
        });
        it = stays ? std::next(it) : plugIns.erase(it);
    }
    for (const PresentNode &node : present)
        plugIn(lock, node);
    firstListing = false;
}

void HidrawOpenWarnings::openFailed(const PresentNode &node, const HidrawOpenFailure &failure)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        PlugIn &plugged = plugIn(lock, node);
        // A failure inside the quiet period is neither told nor marked, so a later failure on the
        // same file can still be told.
        if (plugged.told || kernel.now() < plugged.quietUntil)
            return;
        plugged.told = true;
    }
    // The text is built and logged outside the lock.
    qWarning().noquote() << text(node, failure);
}

QString HidrawOpenWarnings::text(const PresentNode &node, const HidrawOpenFailure &failure)
{
    const QString cause = failure.error != 0
                              ? QString::fromLocal8Bit(std::strerror(failure.error))
                              : QStringLiteral("the node answers as %1 now, another device").arg(ids(failure.vendorId, failure.productId));
    QString text = QStringLiteral("Cannot open the HID device %1 (%2): %3.")
                       .arg(QFile::decodeName(node.file), ids(node.hid.vendorId, node.hid.productId), cause);
    // Refused by the file's permissions (EACCES) or by a security module or device cgroup (EPERM):
    // either way, access at the seat is what the rule gives.
    if (failure.error == EACCES || failure.error == EPERM)
        text += QStringLiteral(
            " The program needs read and write access to it, which the udev rule 70-tarnok-rerov.rules gives"
            " to the user of the active session at the seat (not over a remote login): install it as the README's"
            " section \"Using a real remote as a user, without root\" says, then plug the remote in again.");
    return text;
}
