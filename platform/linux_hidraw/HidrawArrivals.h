#pragma once
// Arrival and removal of hidraw nodes, told from changes in the watched folder. Lives in the
// GUI thread.
//
// A node that comes is announced once it may be opened: udev sets its permissions a moment after
// it appears. Each node waits against its own deadline, and one retry timer serves them all. A
// node that goes, or whose file was replaced by another device's under the same name, is
// announced as removed, and a node that comes back as arrived again.
#include "HidrawDirectory.h"
#include "HidrawKernel.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>


class HidrawArrivals : public QObject {
    Q_OBJECT
public:
    using Listing = std::function<std::vector<PresentNode>()>;

    // How long a new node may stay closed to us before it is announced anyway, as Windows
    // announces a device whether or not we may open it; and how often it is looked at meanwhile.
    static constexpr int AccessWaitMs = 2000;
    static constexpr int RetryMs = 100;

    // The nodes `present` lists now count as announced already.
    HidrawArrivals(HidrawKernel &kernel, const QString &folder, Listing present);

    // Compares the present nodes with the announced ones and announces the difference.
    void rescan();

signals:
    void arrived(const QString &path);
    void removed(const QString &path);

private:
    struct Waiting {
        NodeIdentity identity;
        HidrawKernel::Clock::time_point deadline;
    };

    HidrawKernel &kernel;
    const Listing present;
    QFileSystemWatcher watcher;
    QTimer retry;
    std::map<QString, NodeIdentity> announced; // by interface path
    std::map<QString, Waiting> waiting;        // by interface path: present, not yet announced
};
