// The window's native messages: the registration on its first paint, remote controls plugged in
// and pulled out (delivered by our stand-in as Qt delivers them on Windows), and every other
// message, which changes nothing.
#include "WindowTestSupport.h"
#include "WindowsMessageEvent.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <vector>

using namespace WindowTest;

namespace {

// A device-change record: the interface record with its path behind it, whatever type it claims.
class BroadcastRecord {
public:
    // Sizes the storage in whole 8-byte words to hold the fixed part of the record up to
    // dbcc_name, plus the path and its terminating null, plus one more word. For example, if the
    // name starts at byte 28 and the path has 10 characters, that is 28 + 11 * 2 = 50 bytes, so 50
    // / 8 + 1 = 7 words (56 bytes). The words start at zero, so the name's terminating null and
    // all padding are already in place.
    BroadcastRecord(DWORD deviceType, const QString &path)
        : storage((offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(WCHAR)) / 8 + 1, 0)
    {
        // The record is laid over the start of the word buffer, and the 64-bit elements keep it
        // 8-byte aligned for this cast.
        auto *record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W *>(storage.data());
        // The size reports the whole buffer in bytes, padding included, rather than the exact
        // length of the record.
        record->dbcc_size = DWORD(storage.size() * 8);
        // The type is taken from the argument whatever the layout, so a rows can send an
        // interface-shaped record that claims to be a volume, port, handle or OEM record.
        record->dbcc_devicetype = deviceType;
        // The class GUID is always the HID interface class, so in the rows that differ only by
        // type or path, the class cannot be what tells them apart.
        record->dbcc_classguid = GUID_DEVINTERFACE_HID;
        // Copies only the path's UTF-16 units, one per 16-bit WCHAR, and no terminator; the null
        // comes from the zero-filled storage.
        std::memcpy(record->dbcc_name, path.utf16(), size_t(path.size()) * sizeof(WCHAR));
    }
    // The pointer refers into this object's storage, so the record must outlive every message that
    // carries it.
    LPARAM lParam() const { return reinterpret_cast<LPARAM>(storage.data()); }

private:
    // These are 64-bit words rather than bytes, so that the device-interface record laid over them
    // is aligned.
    std::vector<std::uint64_t> storage;
};

// Builds a value-initialised MSG, so the window handle, time and point are all zero; only the
// message id, wParam and lParam are set.
MSG message(UINT id, WPARAM wParam = 0, LPARAM lParam = 0)
{
    MSG msg{};
    msg.message = id;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return msg;
}

// What a person can see: the names of the shown widgets.
QStringList shownWidgets(const TarnokRerov &window)
{
    // findChildren is recursive, and isHidden looks only at each widget's own hidden flag. This
    // also works for a window that was never shown, and the order is the same on every call, so
    // two lists compare directly.
    QStringList names;
    for (const QWidget *widget : window.centralWidget()->findChildren<QWidget *>())
        if (!widget->isHidden())
            names << widget->objectName();
    return names;
}

// Spies on the USB object's arrival and removal signals. Created after the window is up, the
// counts include only what happens from that point on.
struct Watched {
    explicit Watched(ShownWindow &shown)
        : arrived(&shown.access.usb(), &USB::USB_Arrived), removed(&shown.access.usb(), &USB::USB_Removed)
    {
    }
    QSignalSpy arrived;
    QSignalSpy removed;
};

// Both paths are HID interface paths, told apart only by the IDs in them; the mouse's pair appears
// in none of the remote rows of remotePluggedInAndPulledOut_data.
const QString RemotePath = SimulatedHidSystem::interfacePath(0x7A4F, 0x1007, 90);
const QString MousePath = SimulatedHidSystem::interfacePath(0x046D, 0xC077, 91);

} // namespace

class TestDeviceNotifications : public QObject {
    Q_OBJECT
private slots:
    void firstPaintRegistersOnce();
    void remotePluggedInAndPulledOut_data();
    void remotePluggedInAndPulledOut();
    void otherDevicesChangeNothing();
    void otherMessages_data();
    void otherMessages();
    void x11EventsAreNotReadAsMessages();
};

// The registration must exist after the first exposure and keep the same handle through a hide, a
// show and a later WM_PAINT. A single plug must then give exactly one arrival signal.
void TestDeviceNotifications::firstPaintRegistersOnce()
{
    ShownWindow shown(false);
    QVERIFY(shown.exposed);
    QVERIFY(shown.access.notificationRegistered());
    const HDEVNOTIFY registration = shown.access.deviceNotify();
    QVERIFY(registration);

    shown.window.hide();
    shown.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    // The 7 is preset so that any write to the result by the hook would show as a different value.
    long result = 7;
    const MSG paint = message(WM_PAINT);
    // nativeEvent takes a non-const message pointer, so the const MSG is cast; the hook must only
    // read it.
    QVERIFY(!shown.access.nativeEvent(WindowsMessageEventType, const_cast<MSG *>(&paint), &result));
    QCOMPARE(result, 7L);
    QCOMPARE(shown.access.deviceNotify(), registration);

    // One registration: one message, one signal per arrival.
    Watched watched(shown);
    shown.system.plugRemote();
    QCOMPARE(watched.arrived.count(), 1);
}

// Three vendor/product pairs, each with a lower-case and an upper-case path, give six rows named
// like "VID_7A4F&PID_1007, upper-case path".
void TestDeviceNotifications::remotePluggedInAndPulledOut_data()
{
    QTest::addColumn<quint16>("vendorId");
    QTest::addColumn<quint16>("productId");
    QTest::addColumn<bool>("upperCasePath");
    const QList<QPair<quint16, quint16>> ids = {{0x7A4F, 0x1007}, {0x3F8D, 0x0004}, {0x7A4F, 0x1001}};
    for (const auto &id : ids)
        for (bool upper : {false, true})
            QTest::newRow(qPrintable(QString::asprintf("VID_%04X&PID_%04X, %s path", id.first, id.second,
                                                       upper ? "upper-case" : "lower-case")))
                << id.first << id.second << upper;
}

void TestDeviceNotifications::remotePluggedInAndPulledOut()
{
    QFETCH(quint16, vendorId);
    QFETCH(quint16, productId);
    QFETCH(bool, upperCasePath);
    ShownWindow shown(false);
    QVERIFY(shown.exposed);
    const Ui_TarnokRerov &ui = shown.access.ui();
    Watched watched(shown);
    QString path = SimulatedHidSystem::interfacePath(vendorId, productId, 1);
    // With the upper-case path, the remote must still be recognised whatever the case of its path.
    if (upperCasePath)
        path = path.toUpper();

    SimulatedRemote &remote = shown.system.plugRemote(SimulatedHidSystem::hardwareId(vendorId, productId), path);
    QCOMPARE(watched.arrived.count(), 1);
    QCOMPARE(watched.removed.count(), 0);
    QVERIFY(!ui.UsbConnectedGreen->isHidden());
    QVERIFY(!ui.UsbNotConnectedGrey->isHidden());
    QVERIFY(ui.UsbNotConnectedRed->isHidden());
    // The first code the window writes after an arrival is the identify request.
    QCOMPARE(remote.writtenCodes().first(), RemoteProtocol::IdentifyCode);
    QVERIFY(!ui.DeviceConnectedGreen->isHidden());
    QVERIFY(!ui.ActiveRemoteLabel->isHidden());

    // Pulling the remote out delivers its removal through the same hook as the arrival.
    remote.pullOut();
    QCOMPARE(watched.removed.count(), 1);
    QCOMPARE(watched.arrived.count(), 1);
    QVERIFY(!ui.UsbNotConnectedRed->isHidden());
    QVERIFY(!ui.UsbConnectedGrey->isHidden());
    QVERIFY(ui.UsbConnectedGreen->isHidden());
    QVERIFY(!ui.DeviceNotConnectedRed->isHidden());
    QVERIFY(ui.ActiveRemoteLabel->isHidden());
}

// A mouse plugged in and pulled out beside a remote: no signal, no picture, no identification.
void TestDeviceNotifications::otherDevicesChangeNothing()
{
    ShownWindow shown;
    QVERIFY(shown.exposed);
    Watched watched(shown);
    const QStringList before = shownWidgets(shown.window);
    // The number of reports is taken before the mouse comes, to show that its plug and unplug
    // write nothing to the remote.
    const int reports = shown.remote->writtenReports().size();

    const QString mouse = shown.system.plugOtherDevice(0x046D, 0xC077);
    shown.system.unplug(mouse);

    QCOMPARE(watched.arrived.count() + watched.removed.count(), 0);
    QCOMPARE(shownWidgets(shown.window), before);
    QCOMPARE(shown.remote->writtenReports().size(), reports);
}

void TestDeviceNotifications::otherMessages_data()
{
    QTest::addColumn<uint>("id");
    QTest::addColumn<quint64>("wParam");
    QTest::addColumn<uint>("deviceType");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("signal"); // 0 none, 1 arrival, 2 removal

    // These are held in uint locals because each value streamed into a row must have exactly the
    // column's type.
    const uint change = WM_DEVICECHANGE;
    const uint hidInterface = DBT_DEVTYP_DEVICEINTERFACE;
    // The two that act, as controls for the rest.
    QTest::newRow("arrival of a remote") << change << quint64(DBT_DEVICEARRIVAL) << hidInterface << RemotePath << 1;
    QTest::newRow("removal of a remote") << change << quint64(DBT_DEVICEREMOVECOMPLETE) << hidInterface << RemotePath
                                         << 2;

    QTest::newRow("arrival of a mouse") << change << quint64(DBT_DEVICEARRIVAL) << hidInterface << MousePath << 0;
    QTest::newRow("removal of a mouse") << change << quint64(DBT_DEVICEREMOVECOMPLETE) << hidInterface << MousePath
                                        << 0;
    QTest::newRow("query remove") << change << quint64(DBT_DEVICEQUERYREMOVE) << hidInterface << RemotePath << 0;
    QTest::newRow("remove pending") << change << quint64(DBT_DEVICEREMOVEPENDING) << hidInterface << RemotePath << 0;
    QTest::newRow("devnodes changed") << change << quint64(0x0007) << hidInterface << RemotePath << 0;
    // These rows carry the remote's path in an interface-shaped record with only the device type
    // changed, so the type alone must stop the hook.
    const QList<QPair<const char *, uint>> types = {{"volume", DBT_DEVTYP_VOLUME},
                                                    {"port", DBT_DEVTYP_PORT},
                                                    {"handle", DBT_DEVTYP_HANDLE},
                                                    {"OEM", DBT_DEVTYP_OEM}};
    for (const auto &type : types) {
        QTest::newRow(qPrintable(QString("%1 arrival").arg(type.first)))
            << change << quint64(DBT_DEVICEARRIVAL) << type.second << RemotePath << 0;
        QTest::newRow(qPrintable(QString("%1 removal").arg(type.first)))
            << change << quint64(DBT_DEVICEREMOVECOMPLETE) << type.second << RemotePath << 0;
    }
    // A paint after the registration exists must not register again; the type 0 and empty path
    // still build a valid record.
    QTest::newRow("paint after the registration") << uint(WM_PAINT) << quint64(0) << 0u << QString() << 0;
    // This is a message id other than WM_DEVICECHANGE and WM_PAINT, carrying an arrival's wParam
    // and a remote's record.
    QTest::newRow("another message") << 0x0005u << quint64(DBT_DEVICEARRIVAL) << hidInterface << RemotePath << 0;
}

// Messages made here and handed to the hook, with a remote present whose record shows any
// identification; the hook always answers false and never writes the result.
void TestDeviceNotifications::otherMessages()
{
    QFETCH(uint, id);
    QFETCH(quint64, wParam);
    QFETCH(uint, deviceType);
    QFETCH(QString, path);
    QFETCH(int, signal);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    // Starting from the disconnected view lets an acting row show its effect on
    // DeviceConnectedGreen.
    shown.access.showDeviceDisconnected();
    Watched watched(shown);
    const QStringList before = shownWidgets(shown.window);
    const int reports = shown.remote->writtenReports().size();
    const HDEVNOTIFY registration = shown.access.deviceNotify();

    // The record lives to the end of the test, so msg.lParam still points into it while the hook
    // reads it.
    const BroadcastRecord record(deviceType, path);
    MSG msg = message(id, WPARAM(wParam), record.lParam());
    long result = 7;
    QVERIFY(!shown.access.nativeEvent(WindowsMessageEventType, &msg, &result));

    QCOMPARE(result, 7L);
    // int(signal == 1) is 1 only for the arrival row, and int(signal == 2) below is 1 only for the
    // removal row.
    QCOMPARE(watched.arrived.count(), int(signal == 1));
    QCOMPARE(watched.removed.count(), int(signal == 2));
    QCOMPARE(shown.access.deviceNotify(), registration);
    // The rows that do nothing must leave the shown widgets and the written reports as they were.
    // The two acting rows must write to the remote and show the device as connected.
    if (signal == 0) {
        QCOMPARE(shownWidgets(shown.window), before);
        QCOMPARE(shown.remote->writtenReports().size(), reports);
    } else {
        QVERIFY(shown.remote->writtenReports().size() > reports);
        QVERIFY(!shown.access.ui().DeviceConnectedGreen->isHidden());
    }
}

// Bytes that would read as a paint message and as a remote's arrival, handed over as X11 events.
void TestDeviceNotifications::x11EventsAreNotReadAsMessages()
{
    // The window is never shown here, so no first paint can register it, and the hook sees only
    // what this test hands over.
    SimulatedHidSystem system;
    system.plugRemote();
    TarnokRerov window;
    TarnokRerovTestAccess access(window);
    QSignalSpy arrived(&access.usb(), &USB::USB_Arrived);
    const QStringList before = shownWidgets(window);

    const BroadcastRecord record(DBT_DEVTYP_DEVICEINTERFACE, RemotePath);
    // Each message is copied into the non-const garbage, because nativeEvent takes a writable
    // pointer.
    for (MSG garbage : {message(WM_PAINT), message(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, record.lParam())}) {
        long result = 7;
        QVERIFY(!access.nativeEvent("xcb_generic_event_t", &garbage, &result));
        QCOMPARE(result, 7L);
    }
    // After bytes that would read as a paint, there is still no registration and no handle.
    QVERIFY(!access.notificationRegistered());
    QVERIFY(!access.deviceNotify());
    QCOMPARE(arrived.count(), 0);
    QCOMPARE(shownWidgets(window), before);
}

// The .moc include below is needed because this file declares a Q_OBJECT class.
QTEST_MAIN(TestDeviceNotifications)
#include "tst_device_notifications.moc"
