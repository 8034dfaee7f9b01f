#pragma once
// Tells on standard error (Qt's warning output) why a listed node does not open: the most
// common cause on a real machine, a node left to root, would otherwise go unnoticed while the
// remote is never found.
//
// The device code opens before every report, so each plug-in is told about once. A node that
// has just come may be closed to us for a moment (udev still setting its access, the device
// settling), so its failures are told only once its access wait is over; the nodes present at
// the first listing have none. Thread-safe.
#include "HidrawDirectory.h"
#include "HidrawKernel.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

struct HidrawOpenFailure;

class HidrawOpenWarnings {
public:
    explicit HidrawOpenWarnings(HidrawKernel &kernel);

    // Takes a new list of the present nodes: the plug-ins in it that are new start their wait.
    void listed(const std::vector<PresentNode> &present);
    // A listed node did not open.
    void openFailed(const PresentNode &node, const HidrawOpenFailure &failure);

    // The text told for a node that did not open.
    static QString text(const PresentNode &node, const HidrawOpenFailure &failure);

private:
    struct PlugIn {
        NodeIdentity identity;
        HidrawKernel::Clock::time_point quietUntil;
        bool told = false;
    };
    // Needs `mutex`: the lock passed in is the proof that it is held.
    PlugIn &plugIn(const std::lock_guard<std::mutex> &, const PresentNode &node);

    HidrawKernel &kernel;
    std::mutex mutex;
    bool firstListing = true;
    std::map<QByteArray, PlugIn> plugIns; // by file
};
