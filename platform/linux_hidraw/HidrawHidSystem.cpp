/*
 * Joins the pieces into the HidSystem interface. Every search goes through presentNodes, which,
 * after a fresh listing, drops the held nodes and warning state of files that went. open looks the
 * path up in that list and shares one HidrawNode per file among its handles, opening it afresh at
 * most twice. Failures go to openWarnings. Arrival and removal come from a HidrawArrivals made on
 * demand in the GUI thread and are forwarded as the base class signals.
 */
#include "HidrawHidSystem.h"
#include "HidrawArrivals.h"
#include "HidrawDirectory.h"
#include "HidrawKernel.h"
#include "HidrawNode.h"
#include "HidrawOpenWarnings.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>

HidrawHidSystem &HidrawHidSystem::instance()
{
    // Allocated and never deleted, so it is not destroyed at process exit.
    static HidrawHidSystem *system = new HidrawHidSystem(HidrawKernel::machine(), QStringLiteral("/dev"));
    return *system;
}

HidrawHidSystem::HidrawHidSystem(HidrawKernel &kernel, const QString &folder)
    : kernel(kernel), directory(std::make_unique<HidrawDirectory>(kernel, folder)),
      openWarnings(std::make_unique<HidrawOpenWarnings>(kernel))
{
    // Gives the object the GUI thread's affinity even when instance() is first called from another
    // thread.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

HidrawHidSystem::~HidrawHidSystem()
{
    // arrivals is also owned by the application object; if that deleted it first, the QPointer is
    // null and this delete does nothing.
    delete arrivals.data();
}

std::vector<PresentNode> HidrawHidSystem::presentNodes()
{
    bool relisted = false;
    std::vector<PresentNode> present = directory->present(&relisted);
    if (relisted) {
        forgetNodesNotIn(present);
        openWarnings->listed(present);
    }
    return present;
}

void HidrawHidSystem::forgetNodesNotIn(const std::vector<PresentNode> &present)
{
    std::lock_guard<std::mutex> lock(nodesMutex);
    for (auto it = nodes.begin(); it != nodes.end();) {
        const bool stays = std::any_of(present.begin(), present.end(), [&](const PresentNode &node) {
            // A held node stays only while the same file, with the same identity, is listed;
            // dropping the map's pointer closes the descriptor once no handle holds the node
            // either.
            return node.file == it->first && node.identity == it->second->identity();
        });
        it = stays ? std::next(it) : nodes.erase(it);
    }
}

std::vector<HidInterface> HidrawHidSystem::presentInterfaces()
{
    std::vector<HidInterface> interfaces;
    for (PresentNode &node : presentNodes())
        interfaces.push_back(std::move(node.hid));
    return interfaces;
}

std::unique_ptr<HidConnection> HidrawHidSystem::open(const QString &path)
{
    // Only a present interface opens, as on Windows.
    const std::vector<PresentNode> present = presentNodes();
    const auto found = std::find_if(present.begin(), present.end(),
                                    [&](const PresentNode &node) { return node.hid.path == path; });
    if (found == present.end())
        return nullptr;

    HidrawOpenFailure failure;
    {
        std::lock_guard<std::mutex> lock(nodesMutex);
        std::shared_ptr<HidrawNode> &node = nodes[found->file];
        // A node held from before may have died, or its device may have gone and come back between
        // two searches: then it is opened afresh, once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Two passes at most: a missing, stale or dead node is replaced by a fresh open, and
            // if the fresh node's connect also finds it dead, the loop ends with ENODEV.
            if (!node || node->identity() != found->identity)
                node = HidrawNode::open(kernel, *found, failure);
            if (!node)
                break;
            if (std::unique_ptr<HidConnection> handle = node->connect())
                return handle;
            failure = HidrawOpenFailure{ENODEV}; // gone right after its open
            node.reset();
        }
        // Nothing stays held for a file that did not open, so the next open tries it afresh.
        nodes.erase(found->file);
    }
    openWarnings->openFailed(*found, failure);
    return nullptr;
}

void HidrawHidSystem::watchArrivalAndRemoval()
{
    // A running application is needed for the watcher and the timer; a second call does nothing.
    if (arrivals || !QCoreApplication::instance())
        return;
    arrivals = new HidrawArrivals(kernel, directory->folder(), [this] { return presentNodes(); });
    // Owned by the application as well, so that it goes before the event dispatcher does.
    arrivals->setParent(QCoreApplication::instance());
    connect(arrivals, &HidrawArrivals::arrived, this, &HidSystem::interfaceArrived);
    connect(arrivals, &HidrawArrivals::removed, this, &HidSystem::interfaceRemoved);
}

void HidrawHidSystem::rescanNodes()
{
    if (arrivals)
        arrivals->rescan();
}
