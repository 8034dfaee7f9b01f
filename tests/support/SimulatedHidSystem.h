#pragma once
// A simulated HID system for the tests: the present interfaces, opening them, reports in and out,
// arrival and removal. Behind an interface sits a simulated remote control (SimulatedRemote.h)
// or a HID device that is no remote (it takes reports and never answers).
//
// How a test uses it:
//   SimulatedHidSystem system;              // from here on the device code sees only this system;
//                                           // its destructor puts the previous one back
//   SimulatedRemote &remote = system.plugRemote();           // VID_7A4F&PID_1007 by default
//   QString mouse = system.plugOtherDevice(0x046D, 0xC077);   // a mouse, listed after it
//   system.plugInterface(QByteArray());                       // a hardware id that cannot be read
//   USB usb; usb.WriteReport(frame); ...
//   QVERIFY(system.reportsWrittenTo(mouse).isEmpty());
//   QCOMPARE(system.peakOpenHandles(remote.path()), 2);
//
// Make it before the device code runs and before a window registers for device notifications
// (the registration listens to the system that is current then), and keep it alive until the
// threads that use it have finished.
//
// Each open handle has its own queue of input reports, and every handle open on a device gets
// every report it sends, as on a real system. Arrival and removal come as the HidSystem signals
// (so as WM_DEVICECHANGE to a window that registered for them).
#include "HidSystem.h"
#include "SimulatedCore.h"
#include "SimulatedRemote.h"

class SimulatedHidSystem : public HidSystem {
    Q_OBJECT
public:
    SimulatedHidSystem();
    ~SimulatedHidSystem() override;

    // Plugs in a remote control at the end of the list; it lives as long as the system does.
    SimulatedRemote &plugRemote(quint16 vendorId = 0x7A4F, quint16 productId = 0x1007);
    SimulatedRemote &plugRemote(const QByteArray &hardwareId, const QString &path);
    // Plugs in a HID device that is no remote control; returns its path.
    QString plugOtherDevice(quint16 vendorId, quint16 productId);
    // Plugs in a HID device with any hardware id (empty: the property cannot be read); returns its
    // path (made up when `path` is empty). No remote stands behind it.
    QString plugInterface(const QByteArray &hardwareId, const QString &path = QString());
    void unplug(const QString &path);
    void plugBackIn(const QString &path);

    QList<QByteArray> reportsWrittenTo(const QString &path) const;
    int openHandles(const QString &path) const;     // open now
    int peakOpenHandles(const QString &path) const; // open at the same time, at most
    int opensOf(const QString &path) const;         // successful opens so far
    // Lets `allowFirst` more opens of the interface succeed, then refuses every one after.
    void refuseOpens(const QString &path, int allowFirst = 0);

    // The hardware id our backends hand out (HidInterfaceNames): "HID\VID_7A4F&PID_1007&REV_0100",
    // "HID\VID_7A4F&PID_1007", "HID_DEVICE" as a multi-string.
    static QByteArray hardwareId(quint16 vendorId, quint16 productId, quint16 release = 0x0100);
    // The interface path our backends hand out (HidInterfaceNames), with the instance "sim&<instance>".
    static QString interfacePath(quint16 vendorId, quint16 productId, int instance);

    std::vector<HidInterface> presentInterfaces() override;
    std::unique_ptr<HidConnection> open(const QString &path) override;

private:
    sim::Interface *add(const QByteArray &hardwareId, QString path, quint16 vendorId, quint16 productId, bool remote);
    sim::Interface *existing(const QString &path) const; // lock held; fatal when unknown

    std::shared_ptr<sim::Core> core;
    HidSystem *previous;
};
