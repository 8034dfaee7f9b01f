#pragma once
// The HID system of a Linux machine: hidapi lists the hidraw nodes; we open, read and write
// the /dev/hidrawN nodes ourselves.
//
// The pieces, one file each: HidrawKernel (the calls to the machine, faked in tests),
// HidrawDirectory (the present nodes, listed anew only after the watched folder changed),
// HidrawNode (one shared descriptor for each present node, handles with their own report queues),
// HidrawArrivals (arrival and removal, from changes in the folder) and HidrawOpenWarnings (why a
// node does not open, told once).
//
// Every call may come from any thread; the signals come from the GUI thread.
#include "HidSystem.h"

#include <QPointer>

#include <map>
#include <mutex>

class HidrawArrivals;
class HidrawDirectory;
class HidrawKernel;
class HidrawNode;
class HidrawOpenWarnings;
struct PresentNode;

class HidrawHidSystem : public HidSystem {
    Q_OBJECT
public:
    // The machine's: its kernel and /dev. Lives to the end of the process.
    static HidrawHidSystem &instance();

    // One over other calls and another folder, for the tests.
    HidrawHidSystem(HidrawKernel &kernel, const QString &folder);
    ~HidrawHidSystem() override;

    std::vector<HidInterface> presentInterfaces() override;
    std::unique_ptr<HidConnection> open(const QString &path) override;
    void watchArrivalAndRemoval() override;

    // Looks at the watched folder again and announces what came and went; a change in the
    // folder calls it (GUI thread).
    void rescanNodes();

private:
    std::vector<PresentNode> presentNodes();
    void forgetNodesNotIn(const std::vector<PresentNode> &present);

    HidrawKernel &kernel;
    const std::unique_ptr<HidrawDirectory> directory;
    const std::unique_ptr<HidrawOpenWarnings> openWarnings;

    std::mutex nodesMutex;
    std::map<QByteArray, std::shared_ptr<HidrawNode>> nodes; // by file; held open while present

    QPointer<HidrawArrivals> arrivals; // GUI thread only
};
