#pragma once
// Inside the simulated HID system: shared between the system, its remotes and the connections
// that tests' device code holds, which may outlive the system object. Not for tests to use.
#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class SimulatedHidSystem;
class SimulatedRemote;

// One read of an input report: the time limit it was given, and whether it ran into that
// limit (it waited and no report came). Tests see these through SimulatedRemote::reads().
struct SimulatedRead {
    int timeLimitMs = 0;
    bool timedOut = false;
};

namespace sim {

// The input reports waiting on one open handle; every handle of a device gets every report.
struct InputQueue {
    std::deque<QByteArray> reports;
    bool dead = false; // the device was pulled out under this handle
};

struct Interface {
    QString path;
    QByteArray hardwareId;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool present = true;
    std::unique_ptr<SimulatedRemote> remote; // nullptr: a HID device that takes reports and never answers
    QList<QByteArray> written;
    QList<SimulatedRead> reads;
    std::vector<std::shared_ptr<InputQueue>> openQueues;
    int opens = 0;
    int peakOpen = 0;
    int opensAllowed = -1; // -1: no limit
    bool replyUnread = false;
};

struct Core {
    std::mutex mutex;
    std::condition_variable inputArrived;
    std::condition_variable holdChanged; // a write was held or released (SimulatedRemote::holdAt)
    std::vector<std::unique_ptr<Interface>> interfaces; // in plug order
    SimulatedHidSystem *system = nullptr;              // nullptr once the system object is gone
    int instances = 0;

    Interface *find(const QString &path); // lock held
    // Pulls the interface out (lock held); true when it was present.
    bool unplug(Interface *hid);
};

// Emits the system's signal, without the lock.
void announceRemoval(Core *core, const QString &path);
void announceArrival(Core *core, const QString &path);

} // namespace sim
