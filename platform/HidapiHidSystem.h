#pragma once
// The HID system of a Linux machine, through hidapi's hidraw backend.
//
// hid_enumerate walks sysfs for every HID device (about a millisecond each), and the device code
// searches before every report it writes. So the list of present interfaces is kept, and taken
// anew only when /dev has seen a hidraw node come or go since the last search: an inotify
// descriptor on /dev, drained without blocking at each search.
//
// Arrival and removal: a QFileSystemWatcher on /dev, then a rescan. Each node's ids are remembered
// when it arrives, since they cannot be read once it is gone.
#include "HidSystem.h"

#include <QPointer>
#include <QStringList>

#include <map>
#include <mutex>

class QFileSystemWatcher;

class HidapiHidSystem : public HidSystem {
    Q_OBJECT
public:
    static HidapiHidSystem &instance();

    std::vector<HidInterface> presentInterfaces() override;
    std::unique_ptr<HidConnection> open(const QString &path) override;
    void watchArrivalAndRemoval() override;

private:
    HidapiHidSystem();
    ~HidapiHidSystem() override;

    bool devChangedSinceLastSearch();
    std::vector<HidInterface> enumerate();
    void rescanNodes();

    std::mutex mutex;
    int devWatch = -1; // inotify descriptor, -1 when inotify is not available
    bool haveList = false;
    std::vector<HidInterface> interfaces;

    // GUI thread only.
    QPointer<QFileSystemWatcher> watcher;
    std::map<QString, HidInterface> announced; // by interface path
    std::map<QString, int> notYetOpenable;     // path -> rescans waited for its node
};
