#pragma once
// The HID system beneath our stand-in for the Windows calls: the one seam between the device
// code and the machine. `main` installs the Linux backend (HidrawHidSystem); the tests install
// the simulated system of tests/support/ instead. Quirks of a backend (report ids,
// path forms) stay inside it: every backend hands out the shapes described here.
#include <QObject>
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

struct HidInterface {
    // The interface path in the Windows form, carrying the ids:
    // \\?\hid#vid_7a4f&pid_1007#<instance>#{4d1e55b2-f16f-11cf-88cb-001111000030}
    QString path;
    // The hardware id as a multi-string of 8-bit characters, each string zero-terminated and one more
    // zero at the end; its first string reads like "HID\VID_7A4F&PID_1007&REV_0100".
    // Empty when the property cannot be read.
    QByteArray hardwareId;
    quint16 vendorId = 0;
    quint16 productId = 0;
};

// One open interface. Used by one thread at a time.
class HidConnection {
public:
    static constexpr int NoTimeLimit = -1;

    virtual ~HidConnection() = default;
    // Writes one output report, report id in front. False when the device took nothing.
    virtual bool writeReport(const unsigned char *report, int size) = 0;
    // Reads the next input report, report id in front, into `report` of `capacity` bytes.
    // Returns its length, 0 when none came within `timeLimitMs` (0: only what is already there;
    // NoTimeLimit: wait for ever), -1 when the read failed (device gone, buffer too small).
    virtual int readReport(unsigned char *report, int capacity, int timeLimitMs) = 0;
};

class HidSystem : public QObject {
    Q_OBJECT
public:
    // The installed system. Fatal when none is: nothing reaches the machine's devices unasked.
    static HidSystem *current();
    // Makes `system` the current one and returns the one it replaces (nullptr: none). `main`
    // installs the machine's own once; a test installs its own and puts the previous one back.
    static HidSystem *install(HidSystem *system);

    // The present HID interfaces, in the order a search finds them.
    virtual std::vector<HidInterface> presentInterfaces() = 0;
    // Opens an interface by its path; nullptr when it cannot be opened.
    virtual std::unique_ptr<HidConnection> open(const QString &path) = 0;
    // Starts watching for arrival and removal (called from the GUI thread when the first
    // notification registration is made). The signals below come from then on.
    virtual void watchArrivalAndRemoval() {}

signals:
    // The interface path of a HID interface that came or went.
    void interfaceArrived(const QString &path);
    void interfaceRemoved(const QString &path);
};
