// The window messages our stand-in delivers through Qt's native-event path.
#include "SimulatedHidSystem.h"
#include "WindowsMessageEvent.h"
#include "windows_api.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <thread>

namespace {

// One recorded message; deviceType and name are filled only for WM_DEVICECHANGE.
struct Message {
    UINT message;
    WPARAM wParam;
    DWORD deviceType;
    QString name;
};

// Records every MSG that reaches it, as the main window's nativeEvent will see them.
class MessageWindow : public QWidget {
public:
    QList<Message> messages;
    // wParam 0 matches any wParam, so count(WM_DEVICECHANGE) counts arrivals and removals
    // together.
    int count(UINT message, WPARAM wParam = 0) const
    {
        int n = 0;
        for (const Message &m : messages)
            n += m.message == message && (wParam == 0 || m.wParam == wParam);
        return n;
    }
    // Searches from the end to return the newest match, or null when none; the pointer is into
    // messages and lasts until the list changes.
    const Message *last(UINT message) const
    {
        for (int i = messages.size() - 1; i >= 0; --i)
            if (messages[i].message == message)
                return &messages[i];
        return nullptr;
    }

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, long *) override
    {
        // Other native event types go on unrecorded.
        if (eventType != WindowsMessageEventType)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        Message m{msg->message, msg->wParam, 0, {}};
        if (msg->message == WM_DEVICECHANGE) {
            // WM_DEVICECHANGE's lParam is read as a broadcast header; its device type decides
            // whether the interface name may be read.
            const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(msg->lParam);
            m.deviceType = header->dbch_devicetype;
            if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
                m.name = QString::fromUtf16(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(header)->dbcc_name);
        }
        messages.append(m);
        // Returning false lets normal processing go on, so recording changes nothing for the
        // window.
        return false;
    }
};

HDEVNOTIFY registerForHid(QWidget &window, const GUID &guid = GUID_DEVINTERFACE_HID)
{
    // Value-initialized so every field not set below is zero.
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = guid;
    // effectiveWinId creates the native window if it has none yet, giving the handle the messages
    // are sent to.
    return RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(window.effectiveWinId()), &filter,
                                       DEVICE_NOTIFY_WINDOW_HANDLE);
}

} // namespace

class TestNativeMessages : public QObject {
    Q_OBJECT
private slots:
    void paintMessageWhenExposed_data();
    void paintMessageWhenExposed();
    void deviceChangeForArrivalAndRemoval();
    void removalFromAnotherThreadArrivesOnTheGuiThread();
    void nothingAfterUnregistering();
    void nothingForAnotherInterfaceClass();
};

void TestNativeMessages::paintMessageWhenExposed_data()
{
    QTest::addColumn<bool>("coveredByOpaqueChild");
    QTest::newRow("plain window") << false;
    QTest::newRow("covered by an opaque child") << true;
}

void TestNativeMessages::paintMessageWhenExposed()
{
    QFETCH(bool, coveredByOpaqueChild);
    MessageWindow window;
    // With no margins the opaque child covers the whole window, yet WM_PAINT must still reach the
    // parent's nativeEvent.
    if (coveredByOpaqueChild) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *child = new QLabel("covering");
        child->setAutoFillBackground(true);
        child->setAttribute(Qt::WA_OpaquePaintEvent);
        layout->addWidget(child);
    }
    QCOMPARE(window.count(WM_PAINT), 0);
    window.resize(200, 100);
    window.show();
    // QTRY_ waits because painting comes later through the event loop.
    QTRY_VERIFY(window.count(WM_PAINT) >= 1);
}

void TestNativeMessages::deviceChangeForArrivalAndRemoval()
{
    SimulatedHidSystem system;
    MessageWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HDEVNOTIFY notify = registerForHid(window);
    QVERIFY(notify);

    SimulatedRemote &remote = system.plugRemote(0x3F8D, 0x0004);
    QTRY_COMPARE(window.count(WM_DEVICECHANGE, DBT_DEVICEARRIVAL), 1);
    const Message *arrival = window.last(WM_DEVICECHANGE);
    QCOMPARE(arrival->deviceType, DBT_DEVTYP_DEVICEINTERFACE);
    QCOMPARE(arrival->name, remote.path());
    // toUpper lets the match ignore the case the path is written in.
    QVERIFY(arrival->name.toUpper().contains("VID_3F8D&PID_0004"));

    // Another device of the same interface class arrives too, so the registration is by class, not
    // by device.
    const QString mouse = system.plugOtherDevice(0x046D, 0xC077);
    QTRY_COMPARE(window.count(WM_DEVICECHANGE, DBT_DEVICEARRIVAL), 2);
    QCOMPARE(window.last(WM_DEVICECHANGE)->name, mouse);

    remote.pullOut();
    QTRY_COMPARE(window.count(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE), 1);
    QCOMPARE(window.last(WM_DEVICECHANGE)->name, remote.path());

    QVERIFY(UnregisterDeviceNotification(notify));
}

void TestNativeMessages::removalFromAnotherThreadArrivesOnTheGuiThread()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    MessageWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HDEVNOTIFY notify = registerForHid(window);

    // A worker's write finds the remote gone.
    remote.pullOutAfterReports(0);
    std::thread worker([&] {
        auto connection = system.open(remote.path());
        const QByteArray report = SimFrame::report(QByteArray(1, SimFrame::StatusRequest));
        QVERIFY(!connection->writeReport(reinterpret_cast<const unsigned char *>(report.constData()), 65));
    });
    worker.join();
    // Checked right after join: the message must wait for this thread's event loop, which QTRY_
    // then runs.
    QCOMPARE(window.count(WM_DEVICECHANGE), 0); // not delivered on the worker's thread
    QTRY_COMPARE(window.count(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE), 1);
    UnregisterDeviceNotification(notify);
}

void TestNativeMessages::nothingAfterUnregistering()
{
    SimulatedHidSystem system;
    MessageWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HDEVNOTIFY notify = registerForHid(window);
    QVERIFY(UnregisterDeviceNotification(notify));
    // A second unregister of the same handle fails.
    QVERIFY(!UnregisterDeviceNotification(notify));

    system.plugRemote();
    // A fixed 50 ms of event processing, since no message is expected and none can be waited for.
    QTest::qWait(50);
    QCOMPARE(window.count(WM_DEVICECHANGE), 0);
}

void TestNativeMessages::nothingForAnotherInterfaceClass()
{
    SimulatedHidSystem system;
    MessageWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A class other than HID; plugging the remote must send nothing to this registration.
    const GUID usbDevice = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
    HDEVNOTIFY notify = registerForHid(window, usbDevice);
    QVERIFY(notify);

    system.plugRemote();
    QTest::qWait(50);
    QCOMPARE(window.count(WM_DEVICECHANGE), 0);
    UnregisterDeviceNotification(notify);
}

QTEST_MAIN(TestNativeMessages)
#include "tst_native_messages.moc"
