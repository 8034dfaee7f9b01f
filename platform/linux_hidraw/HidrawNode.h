#pragma once
// One open hidraw node, shared by every handle the backend gives out for it.
//
// Linux's HID driver waits 50 ms on the first open of a device that no file holds open, and the
// device code opens the remote afresh for every report. So the backend holds one descriptor per
// present node, opened on first use, and its handles share it. Each handle reads only the reports
// that arrive after it was opened, and every handle gets every report, as on Windows. Once a call
// finds the device gone, the node is dead and every handle of it fails from then on.
#include "HidSystem.h"
#include "HidrawDirectory.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class HidrawKernel;

// Why a node did not open.
struct HidrawOpenFailure {
    int error = 0; // errno of the open or of the info ioctl; 0 when the node answered with other ids
    quint16 vendorId = 0, productId = 0; // the ids it answered with
};

class HidrawNode : public std::enable_shared_from_this<HidrawNode> {
public:
    // Opens the node's file. nullptr, with nothing left open and the cause in `failure`, when it
    // does not open or answers with other ids than the listed ones (another device got the node
    // meanwhile).
    static std::shared_ptr<HidrawNode> open(HidrawKernel &kernel, const PresentNode &node,
                                            HidrawOpenFailure &failure);
    ~HidrawNode();
    HidrawNode(const HidrawNode &) = delete;
    HidrawNode &operator=(const HidrawNode &) = delete;

    // A new handle on the node, which gets the reports that come after this; nullptr when the
    // device is gone. While another handle's reader polls, a report that came just before and
    // that reader has not taken yet reaches this handle too.
    std::unique_ptr<HidConnection> connect();
    const NodeIdentity &identity() const { return fileIdentity; }

private:
    class Handle;
    struct InputQueue {
        std::deque<QByteArray> reports;
    };

    HidrawNode(HidrawKernel &kernel, int fd, const NodeIdentity &identity);
    // Both need `mutex`: the lock passed in is the proof that it is held.
    using Locked = std::unique_lock<std::mutex>;
    void takeWaitingReports(const Locked &);
    void markDead(const Locked &);
    int read(InputQueue &queue, unsigned char *report, int capacity, int timeLimitMs);
    bool write(const unsigned char *report, int size);
    void detach(InputQueue *queue);

    HidrawKernel &kernel;
    const int fd;
    const NodeIdentity fileIdentity;

    std::mutex mutex;
    std::condition_variable reportsTaken; // new reports in the queues, the node dead, or no one polling
    std::vector<InputQueue *> queues;     // one for each live handle
    bool dead = false;
    bool polling = false; // one reader waits in poll for all of them; the others wait here
};
