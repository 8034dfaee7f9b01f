// What the device code relies on from our stand-in for the Windows calls.
#include "HidInterfaceNames.h"
#include "HidrawHidSystem.h"
#include "SimulatedHidSystem.h"
#include "windows_api.h"

#include <QtTest>

#include <vector>

static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "the window fills in dbcc_size = 32");
static_assert(sizeof(WCHAR) == 2, "interface paths are UTF-16");
// Eight bytes is the fixed header that cbSize must hold, not the detail with its path;
// sizeFieldsAreChecked depends on that difference.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8, "the fixed header, as on 64-bit Windows");

namespace {

// A device information set of the present HID interfaces, released at the end of the scope.
struct DeviceSet {
    // The set is taken once, here, so interfaces plugged or pulled afterwards do not change what
    // it lists (see setIsASnapshot).
    DeviceSet() : set(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_HID, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
    ~DeviceSet() { SetupDiDestroyDeviceInfoList(set); }
    HDEVINFO set;
};

// Every enumeration call wants cbSize filled in; a zeroed record without it is refused with
// ERROR_INVALID_USER_BUFFER.
SP_DEVICE_INTERFACE_DATA interfaceData()
{
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    return data;
}

SP_DEVINFO_DATA deviceInfo()
{
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    return data;
}

// Gets the path in two calls: the first, without a buffer, only reports the size needed. The
// buffer is made of 64-bit words, so it is aligned for the structure, and size / 8 + 1 words
// always cover the size. For example, 90 bytes needed gives 12 words, which is 96 bytes. An index
// past the end, or a failed detail call, gives an empty string.
QString interfacePath(HDEVINFO set, DWORD index)
{
    SP_DEVICE_INTERFACE_DATA data = interfaceData();
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_HID, index, &data))
        return {};
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
    std::vector<std::uint64_t> buffer(size / 8 + 1);
    auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(buffer.data());
    // cbSize names the fixed header, not the buffer's length; giving the buffer's length is
    // refused.
    detail->cbSize = sizeof *detail;
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr))
        return {};
    return QString::fromUtf16(detail->DevicePath);
}

HANDLE openPath(const QString &path, DWORD access, DWORD flags = 0)
{
    // Sharing read and write lets a separate reader and writer be open on one path at the same
    // time, as the read tests need.
    return CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
}

} // namespace

class TestWindowsStandIn : public QObject {
    Q_OBJECT
private slots:
    void enumerationEndsWithNoMoreItems();
    void sizeFieldsAreChecked();
    void hardwareIdComesInTwoCalls();
    void unreadableHardwareIdIsInvalidData();
    void detailComesInTwoCallsWithTheUtf16Path();
    void setIsASnapshot();
    void createFileFailsForAnInterfaceThatIsGone();
    void readFileDeliversTheReportWithItsId();
    void overlappedReadCompletesOrTimesOutAndCancels();
    void staleHandlesFailWithInvalidHandle();
    void windowsFormsOfTheHidapiNames();
    void machineSystemListsInTheWindowsForms();
};

void TestWindowsStandIn::enumerationEndsWithNoMoreItems()
{
    SimulatedHidSystem system;
    // Two devices are plugged, so indexes 0 and 1 must enumerate both as interfaces and as device
    // info, and index 2, one past the end, must fail.
    system.plugOtherDevice(0x046D, 0xC077);
    system.plugRemote();

    DeviceSet devices;
    QVERIFY(devices.set != INVALID_HANDLE_VALUE);
    for (DWORD i = 0; i < 2; ++i) {
        SP_DEVICE_INTERFACE_DATA data = interfaceData();
        QVERIFY(SetupDiEnumDeviceInterfaces(devices.set, nullptr, &GUID_DEVINTERFACE_HID, i, &data));
        QVERIFY(data.InterfaceClassGuid == GUID_DEVINTERFACE_HID);
        SP_DEVINFO_DATA info = deviceInfo();
        QVERIFY(SetupDiEnumDeviceInfo(devices.set, i, &info));
    }
    SP_DEVICE_INTERFACE_DATA data = interfaceData();
    QVERIFY(!SetupDiEnumDeviceInterfaces(devices.set, nullptr, &GUID_DEVINTERFACE_HID, 2, &data));
    // ERROR_NO_MORE_ITEMS, and no other error, marks the end of the list.
    QCOMPARE(GetLastError(), ERROR_NO_MORE_ITEMS);
    SP_DEVINFO_DATA info = deviceInfo();
    QVERIFY(!SetupDiEnumDeviceInfo(devices.set, 2, &info));
    QCOMPARE(GetLastError(), ERROR_NO_MORE_ITEMS);
}

void TestWindowsStandIn::sizeFieldsAreChecked()
{
    SimulatedHidSystem system;
    system.plugRemote();
    DeviceSet devices;

    SP_DEVICE_INTERFACE_DATA data{}; // cbSize not set
    // A zero cbSize is refused even though the index exists.
    QVERIFY(!SetupDiEnumDeviceInterfaces(devices.set, nullptr, &GUID_DEVINTERFACE_HID, 0, &data));
    QCOMPARE(GetLastError(), ERROR_INVALID_USER_BUFFER);

    data = interfaceData();
    QVERIFY(SetupDiEnumDeviceInterfaces(devices.set, nullptr, &GUID_DEVINTERFACE_HID, 0, &data));
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(devices.set, &data, nullptr, 0, &size, nullptr);
    std::vector<std::uint64_t> buffer(size / 8 + 1);
    auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(buffer.data());
    detail->cbSize = size; // the whole buffer instead of the fixed header: refused, as on Windows
    QVERIFY(!SetupDiGetDeviceInterfaceDetailW(devices.set, &data, detail, size, nullptr, nullptr));
    QCOMPARE(GetLastError(), ERROR_INVALID_USER_BUFFER);
}

void TestWindowsStandIn::hardwareIdComesInTwoCalls()
{
    SimulatedHidSystem system;
    system.plugRemote();
    DeviceSet devices;
    SP_DEVINFO_DATA info = deviceInfo();
    QVERIFY(SetupDiEnumDeviceInfo(devices.set, 0, &info));

    DWORD size = 0;
    // The first call has no buffer and fails by design; it reports the whole multi-string's size,
    // including its terminators.
    QVERIFY(!SetupDiGetDeviceRegistryPropertyA(devices.set, &info, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size));
    QCOMPARE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    const QByteArray expected = SimulatedHidSystem::hardwareId(0x7A4F, 0x1007);
    QCOMPARE(size, DWORD(expected.size()));

    // Filling with 0x7F lets any byte the call leaves unwritten show up in the comparison.
    QByteArray buffer(int(size), '\x7F');
    QVERIFY(!SetupDiGetDeviceRegistryPropertyA(devices.set, &info, SPDRP_HARDWAREID, nullptr,
                                               reinterpret_cast<PBYTE>(buffer.data()), size - 1, nullptr));
    QCOMPARE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    DWORD type = 0;
    QVERIFY(SetupDiGetDeviceRegistryPropertyA(devices.set, &info, SPDRP_HARDWAREID, &type,
                                              reinterpret_cast<PBYTE>(buffer.data()), size, nullptr));
    QCOMPARE(type, REG_MULTI_SZ);
    QCOMPARE(buffer, expected);
    // Building a QByteArray from constData() stops at the first NUL, so this checks only the first
    // string of the multi-string.
    QCOMPARE(QByteArray(buffer.constData()), QByteArray("HID\\VID_7A4F&PID_1007&REV_0100"));
}

void TestWindowsStandIn::unreadableHardwareIdIsInvalidData()
{
    SimulatedHidSystem system;
    // An empty hardware ID stands for one that cannot be read. It must fail with
    // ERROR_INVALID_DATA, not with the insufficient-buffer answer that a readable ID gives.
    system.plugInterface(QByteArray());
    DeviceSet devices;
    SP_DEVINFO_DATA info = deviceInfo();
    QVERIFY(SetupDiEnumDeviceInfo(devices.set, 0, &info));
    DWORD size = 12345;
    QVERIFY(!SetupDiGetDeviceRegistryPropertyA(devices.set, &info, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size));
    QCOMPARE(GetLastError(), ERROR_INVALID_DATA);
}

void TestWindowsStandIn::detailComesInTwoCallsWithTheUtf16Path()
{
    SimulatedHidSystem system;
    const QString path = system.plugRemote().path();
    DeviceSet devices;
    SP_DEVICE_INTERFACE_DATA data = interfaceData();
    QVERIFY(SetupDiEnumDeviceInterfaces(devices.set, nullptr, &GUID_DEVINTERFACE_HID, 0, &data));

    DWORD size = 0;
    QVERIFY(!SetupDiGetDeviceInterfaceDetailW(devices.set, &data, nullptr, 0, &size, nullptr));
    QCOMPARE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The size needed is the offset of DevicePath plus the path in UTF-16 with its terminator. For
    // example, a 60-character path needs that offset plus 61 × 2 = 122 bytes.
    QCOMPARE(size, DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * 2));
    QCOMPARE(interfacePath(devices.set, 0), path);
    QVERIFY(path.toUpper().contains("VID_7A4F&PID_1007"));
}

void TestWindowsStandIn::setIsASnapshot()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    DeviceSet devices;
    // The second device is plugged only after the set was taken, so it is not in the set; only a
    // set taken later lists it.
    const QString mouse = system.plugOtherDevice(0x046D, 0xC077);
    remote.pullOut();
    // The set still lists what was present when it was made; opening what is gone fails.
    QCOMPARE(interfacePath(devices.set, 0), remote.path());
    // Index 1 is empty because the set holds just the remote, even though the remote itself is
    // gone by now.
    QVERIFY(interfacePath(devices.set, 1).isEmpty());
    QCOMPARE(openPath(remote.path(), GENERIC_WRITE), INVALID_HANDLE_VALUE);
    QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
    DeviceSet later;
    QCOMPARE(interfacePath(later.set, 0), mouse);
}

void TestWindowsStandIn::createFileFailsForAnInterfaceThatIsGone()
{
    SimulatedHidSystem system;
    // An interface that was never plugged fails to open with the same error as one that was pulled
    // out.
    QCOMPARE(openPath(HidInterfaceNames::interfacePath(0x7A4F, 0x1007, "nothing"), GENERIC_READ), INVALID_HANDLE_VALUE);
    QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
}

void TestWindowsStandIn::readFileDeliversTheReportWithItsId()
{
    SimulatedHidSystem system;
    const QString path = system.plugRemote().path();
    HANDLE writer = openPath(path, GENERIC_WRITE);
    HANDLE reader = openPath(path, GENERIC_READ);
    QVERIFY(writer != INVALID_HANDLE_VALUE && reader != INVALID_HANDLE_VALUE);

    const QByteArray request = SimFrame::report(QByteArray(1, SimFrame::StatusRequest));
    DWORD count = 0;
    QVERIFY(!WriteFile(writer, request.constData(), 64, &count, nullptr)); // a report is 65 bytes
    QVERIFY(WriteFile(writer, request.constData(), 65, &count, nullptr));
    QCOMPARE(count, DWORD(65));
    QByteArray reply(65, '\x7F');
    // The remote's reply is queued on every open handle of the device, so the separate reader
    // handle receives it.
    QVERIFY(ReadFile(reader, reply.data(), 65, &count, nullptr));
    QCOMPARE(count, DWORD(65));
    QCOMPARE(reply, SimFrame::report(QByteArray::fromHex("0201003412785603")));
    CloseHandle(writer);
    CloseHandle(reader);
}

void TestWindowsStandIn::overlappedReadCompletesOrTimesOutAndCancels()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    HANDLE writer = openPath(remote.path(), GENERIC_WRITE);
    HANDLE reader = openPath(remote.path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QVERIFY(event);

    // Nothing to read: pending, the wait runs out, the cancelled read reports the abort.
    unsigned char buffer[65];
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD count = 99;
    // With an OVERLAPPED, the read does not block: it fails with ERROR_IO_PENDING and completes
    // later through the event.
    QVERIFY(!ReadFile(reader, buffer, 65, &count, &overlapped));
    QCOMPARE(GetLastError(), ERROR_IO_PENDING);
    QCOMPARE(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    // Passing FALSE asks for the result without waiting, which gives ERROR_IO_INCOMPLETE while the
    // read is still pending.
    QVERIFY(!GetOverlappedResult(reader, &overlapped, &count, FALSE));
    QCOMPARE(GetLastError(), ERROR_IO_INCOMPLETE);
    QVERIFY(CancelIo(reader));
    // Once cancelled, waiting for the result gives ERROR_OPERATION_ABORTED rather than data.
    QVERIFY(!GetOverlappedResult(reader, &overlapped, &count, TRUE));
    QCOMPARE(GetLastError(), ERROR_OPERATION_ABORTED);

    // A report that comes while the read is pending completes it.
    QVERIFY(!ReadFile(reader, buffer, 65, &count, &overlapped));
    QCOMPARE(GetLastError(), ERROR_IO_PENDING);
    const QByteArray request = SimFrame::report(QByteArray(1, SimFrame::StatusRequest));
    QVERIFY(WriteFile(writer, request.constData(), 65, &count, nullptr));
    // The one-second wait is only an upper bound; the write's reply completes the pending read and
    // signals the event.
    QCOMPARE(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    QVERIFY(GetOverlappedResult(reader, &overlapped, &count, TRUE));
    QCOMPARE(count, DWORD(65));
    // Byte 0 is report id 0, and byte 1 is the frame's start byte.
    QCOMPARE(buffer[0], 0);
    QCOMPARE(buffer[1], 0x02);

    // A report that is already there completes the read at once; a pulled-out device fails it.
    QVERIFY(WriteFile(writer, request.constData(), 65, &count, nullptr));
    // A reply already queued lets the overlapped read succeed at once, without ERROR_IO_PENDING.
    QVERIFY(ReadFile(reader, buffer, 65, &count, &overlapped));
    QCOMPARE(count, DWORD(65));
    remote.pullOut();
    // The handle is still open after the pull-out, but reads through it fail with
    // ERROR_DEVICE_NOT_CONNECTED.
    QVERIFY(!ReadFile(reader, buffer, 65, &count, &overlapped));
    QCOMPARE(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);

    QVERIFY(CloseHandle(event));
    QVERIFY(CloseHandle(reader));
    QVERIFY(CloseHandle(writer));
}

void TestWindowsStandIn::staleHandlesFailWithInvalidHandle()
{
    SimulatedHidSystem system;
    const QString path = system.plugRemote().path();
    HANDLE handle = openPath(path, GENERIC_WRITE);
    QVERIFY(CloseHandle(handle));
    // A handle that is already closed is stale, so closing it a second time fails just as
    // INVALID_HANDLE_VALUE does below.
    QVERIFY(!CloseHandle(handle));
    QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
    QVERIFY(!CloseHandle(INVALID_HANDLE_VALUE));
    char byte = 0;
    DWORD count = 0;
    QVERIFY(!WriteFile(INVALID_HANDLE_VALUE, &byte, 1, &count, nullptr));
    QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
    QVERIFY(!ReadFile(INVALID_HANDLE_VALUE, &byte, 1, &count, nullptr));
    QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
}

void TestWindowsStandIn::windowsFormsOfTheHidapiNames()
{
    const QString path = HidInterfaceNames::interfacePath(0x7A4F, 0x1007, "hidraw3");
    // The expected path is all lowercase. instanceOf must return the instance part in the case it
    // was given, and nothing for a Linux device node path.
    QCOMPARE(path, QString("\\\\?\\hid#vid_7a4f&pid_1007#hidraw3#{4d1e55b2-f16f-11cf-88cb-001111000030}"));
    QCOMPARE(HidInterfaceNames::instanceOf(path), QString("hidraw3"));
    QCOMPARE(HidInterfaceNames::instanceOf(path.toUpper()), QString("HIDRAW3"));
    QVERIFY(HidInterfaceNames::instanceOf("/dev/hidraw3").isEmpty());
    // The string literal adds its own NUL after the last explicit one, and sizeof counts it, so
    // the expected bytes end in the double NUL that closes a multi-string.
    static const char expected[] = "HID\\VID_3F8D&PID_0004&REV_0210\0HID\\VID_3F8D&PID_0004\0HID_DEVICE\0";
    QCOMPARE(HidInterfaceNames::hardwareId(0x3F8D, 0x0004, 0x0210), QByteArray(expected, sizeof expected));
}

void TestWindowsStandIn::machineSystemListsInTheWindowsForms()
{
    // Whatever this machine has plugged in: two searches in a row see the same interfaces, in the
    // Windows forms, and a path that is not a present hidraw node does not open.
    HidrawHidSystem &hidapi = HidrawHidSystem::instance();
    // The result depends on this machine; with nothing plugged in, the loop below checks nothing.
    const std::vector<HidInterface> first = hidapi.presentInterfaces();
    const std::vector<HidInterface> second = hidapi.presentInterfaces();
    QCOMPARE(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        QCOMPARE(first[i].path, second[i].path);
        QVERIFY(HidInterfaceNames::instanceOf(first[i].path).startsWith("hidraw"));
        QVERIFY(first[i].hardwareId.startsWith("HID\\VID_"));
    }
    // An instance part that tries to leave the device directory, and a path not in the Windows
    // form, must both fail to open.
    QVERIFY(!hidapi.open(HidInterfaceNames::interfacePath(0x7A4F, 0x1007, "../null")));
    QVERIFY(!hidapi.open("/dev/null"));
}

QTEST_GUILESS_MAIN(TestWindowsStandIn)
#include "tst_windows_standin.moc"
