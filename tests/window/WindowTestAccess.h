/*
 * Gives the window tests reach into one TarnokRerov it is bound to. It hands back the window's
 * form, device objects, loading animations, notification handle and file name, references to its
 * flags, and calls to its device-state and native-event methods.
 */
#pragma once
// The tests' view of the window's flags and device objects, which have no public API.
#include "TarnokRerovForm.h"
#include "tarnokhotel.h"

class TarnokRerovTestAccess {
public:
    explicit TarnokRerovTestAccess(TarnokRerov &window) : window(window) {}

    Ui_TarnokRerov &ui() const { return *window.ui; }
    USB &usb() const { return window.usb; }
    TarnokRerovFunctions &functions() const { return window.functions; }
    ReadMaster &master() const { return window.master; }
    ProgramDevice &programDevice() const { return window.programDevice; }
    GetDevice &getDevice() const { return window.getDevice; }
    QMovie *readLoader() const { return window.readLoader; }
    QMovie *progLoader() const { return window.progLoader; }
    HDEVNOTIFY deviceNotify() const { return window.deviceNotify; }
    QString fileName() const { return window.fileName; }

    // These are references, not copies, so a test that assigns through one changes the window's
    // own flag.
    bool &notificationRegistered() const { return window.notificationRegistered; }
    bool &readDone() const { return window.readDone; }
    bool &configSaved() const { return window.configSaved; }
    bool &fileLoaded() const { return window.fileLoaded; }
    bool &programDone() const { return window.programDone; }

    void showDeviceConnected() const { window.showDeviceConnected(); }
    void showDeviceDisconnected() const { window.showDeviceDisconnected(); }
    bool refreshDeviceState() const { return window.refreshDeviceState(); }
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) const
    {
        return window.nativeEvent(eventType, message, result);
    }

private:
    // Referenced, not owned, so the window must outlive this object.
    TarnokRerov &window;
};
