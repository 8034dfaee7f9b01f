#pragma once
// The hidraw nodes present in the watched folder (/dev), with their ids in the Windows forms.
//
// Listing walks sysfs for every HID device (about a millisecond each), and the device code
// searches before every report it writes. So the list is kept, and taken anew only when the
// folder has seen a hidraw node come or go since the last search: an inotify descriptor on the
// folder, drained without blocking at each search.
//
// A node counts as present only while its file is in the folder: when a device goes, its node
// goes before its sysfs entry, and a list taken in between must not keep it.
#include "HidSystem.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <vector>

class HidrawKernel;

// Which file a node is: a device plugged in again under the same name gets a new file, with
// another inode. (Not its times: udev changes them when it sets the permissions.)
struct NodeIdentity {
    quint64 device = 0; // major and minor number
    quint64 inode = 0;
    bool operator==(const NodeIdentity &other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const NodeIdentity &other) const { return !(*this == other); }
};

struct PresentNode {
    HidInterface hid;
    QByteArray file; // the node's file in the watched folder
    NodeIdentity identity;
};

class HidrawDirectory {
public:
    HidrawDirectory(HidrawKernel &kernel, const QString &folder);
    ~HidrawDirectory();
    HidrawDirectory(const HidrawDirectory &) = delete;
    HidrawDirectory &operator=(const HidrawDirectory &) = delete;

    // The present nodes in node order, as a search on Windows lists interfaces in a stable order.
    // `relisted` tells whether the list was taken anew for this call.
    std::vector<PresentNode> present(bool *relisted = nullptr);
    const QString &folder() const { return watchedFolder; }

private:
    bool changedSinceLastListing();
    std::vector<PresentNode> list();

    HidrawKernel &kernel;
    const QString watchedFolder;
    std::mutex mutex;
    int watch = -1; // inotify descriptor, -1 when inotify is not available
    bool haveList = false;
    std::vector<PresentNode> nodes;
};
