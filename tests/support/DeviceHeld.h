#pragma once
// While something holds the device: a stand-in that holds it as a transfer does, and the
// GUI thread's calls that must never wait for it.
#include "DeviceLockHolder.h"
#include "GetDevice.h"
#include "TarnokRerovFunctions.h"

#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// What the GUI thread's calls gave: an identification and a poll, copying the image for a
// save, replacing it after a load.
struct GuiCalls {
    bool held = true; // the device was held when the calls were made
    bool returned = false;
    std::optional<bool> identified;
    std::optional<QByteArray> copied;
    bool replaced = false;
    int pollSignals = 0;

    QStringList outcomes() const
    {
        if (!held)
            return {"the device was never held"};
        if (!returned)
            return {"a call waited for the device"};
        return {identified ? QStringLiteral("identified: %1").arg(*identified ? "true" : "false") : QStringLiteral("identify refused"),
                copied ? QStringLiteral("copied") : QStringLiteral("copy refused"),
                replaced ? QStringLiteral("replaced") : QStringLiteral("replace refused"),
                pollSignals > 0 ? QStringLiteral("poll reported") : QStringLiteral("poll skipped")};
    }
    static QStringList allRefused()
    {
        return {"identify refused", "copy refused", "replace refused", "poll skipped"};
    }
};

// Makes the GUI thread's calls from a thread of their own while the device is held, then lets
// go of it with `release`. Only after the calls returned is the device let go, so a call that
// waited for it would never return: the calls are given half a minute before they count as waiting.
inline GuiCalls callFromTheGuiSide(TarnokRerovFunctions &functions, const QByteArray &loaded,
                                   const std::function<void()> &release)
{
    GuiCalls calls;
    GetDevice poller;
    poller.timer->stop();
    poller.functions = &functions;
    QSignalSpy polls(&poller, &GetDevice::get_Device);
    std::unique_ptr<QThread> gui(QThread::create([&] {
        calls.identified = functions.TryIdentifyDevice();
        calls.copied = functions.TryCopyEEPROMData();
        calls.replaced = functions.TryReplaceEEPROMData(loaded);
        poller.run();
    }));
    gui->start();
    const bool returned = gui->wait(30000);
    release();
    gui->wait();
    calls.returned = returned;
    calls.pollSignals = polls.count();
    return calls;
}
