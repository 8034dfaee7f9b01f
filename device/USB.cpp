/*
 * Finds the remote among the present HID interfaces by the first string of each hardware id, and
 * opens the first match twice: a plain handle for writing and an overlapped one for reading.
 * WriteReport reopens the device before every write, so a replugged remote is found again.
 * ReadReport reads on whatever handles the last open left, waiting at most ReadTimeLimitMs. The
 * arrival and removal signals are wired to reopening and to closing the handles.
 */
#include "USB.h"

#include "DeviceIdMatch.h"
#include "RemoteProtocol.h"

#include <cstdlib>
#include <string>

using RemoteProtocol::MaxFrameSize;
using RemoteProtocol::ReportSize;

namespace {

// The first string of the hardware-id multi-string; empty when the property cannot be read.
QString firstHardwareId(HDEVINFO set, SP_DEVINFO_DATA *deviceInfo, bool *outOfMemory)
{
    DWORD size = 0;
    // The first call passes no buffer only to learn the size. Any error other than
    // ERROR_INSUFFICIENT_BUFFER, such as a missing property, yields an empty id.
    SetupDiGetDeviceRegistryPropertyA(set, deviceInfo, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return {};
    // A failed allocation is reported through outOfMemory so the caller ends the whole search
    // instead of skipping one device.
    auto *buffer = static_cast<BYTE *>(std::malloc(size));
    if (!buffer) {
        *outOfMemory = true;
        return {};
    }
    QString first;
    if (SetupDiGetDeviceRegistryPropertyA(set, deviceInfo, SPDRP_HARDWAREID, nullptr, buffer, size, nullptr)) {
        // Up to the first zero byte, never past the buffer.
        const std::string text(reinterpret_cast<const char *>(buffer), size);
        first = QString::fromLatin1(text.c_str());
    }
    std::free(buffer);
    return first;
}

} // namespace

// Both handles start invalid, so closeHandles and OpenDevice's final test hold before any open.
USB::USB(QObject *parent) : QObject(parent), writeHandle(INVALID_HANDLE_VALUE), readHandle(INVALID_HANDLE_VALUE)
{
    connect(this, SIGNAL(USB_Arrived()), this, SLOT(in_USBArrived()));
    connect(this, SIGNAL(USB_Removed()), this, SLOT(in_USBRemoved()));
}

USB::~USB()
{
    closeHandles();
}

void USB::closeHandles()
{
    if (writeHandle != INVALID_HANDLE_VALUE)
        CloseHandle(writeHandle);
    if (readHandle != INVALID_HANDLE_VALUE)
        CloseHandle(readHandle);
    writeHandle = INVALID_HANDLE_VALUE;
    readHandle = INVALID_HANDLE_VALUE;
}

bool USB::OpenDevice()
{
    // Closing first means a search that finds nothing leaves both handles invalid and returns
    // false, never the previous device's handles.
    closeHandles();
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_HID, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return false;

    for (DWORD i = 0;; ++i) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_HID, i, &interfaceData))
            break; // ERROR_NO_MORE_ITEMS past the last one

        SP_DEVINFO_DATA deviceInfo{};
        deviceInfo.cbSize = sizeof deviceInfo;
        if (!SetupDiEnumDeviceInfo(set, i, &deviceInfo))
            continue;
        bool outOfMemory = false;
        const QString hardwareId = firstHardwareId(set, &deviceInfo, &outOfMemory);
        // Out of memory stops the search with no handles open.
        if (outOfMemory)
            break;
        // A hardware id that cannot be read is passed over.
        if (!carriesRemoteDeviceId(hardwareId))
            continue;

        // The first matching interface wins.
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr);
        // A detail size too small to hold the structure ends the search with no handles open.
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            break;
        auto *detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(std::malloc(size));
        if (!detail)
            break;
        // cbSize must be the fixed structure size, not the allocated size.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr, nullptr)) {
            // If only one of the two opens succeeds, OpenDevice returns false, and that handle
            // stays open until the next closeHandles.
            writeHandle = CreateFileW(detail->DevicePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            // Overlapped, so that a read can give up after ReadTimeLimitMs.
            readHandle = CreateFileW(detail->DevicePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        }
        std::free(detail);
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return writeHandle != INVALID_HANDLE_VALUE && readHandle != INVALID_HANDLE_VALUE;
}

bool USB::WriteReport(const QByteArray &frame)
{
    // A longer frame would lose its tail; nothing builds one, so refuse it rather than cut it.
    if (frame.size() > MaxFrameSize)
        return false;
    // Byte 0 is report id 0, the frame starts at byte 1, and the rest stays zero. A 10-byte frame
    // fills bytes 1 to 10, leaving bytes 11 to 64 zero.
    QByteArray report(ReportSize, '\0');
    report.replace(1, frame.size(), frame);
    if (!OpenDevice())
        return false;
    DWORD written = 0;
    // Success rests on WriteFile's result alone.
    return WriteFile(writeHandle, report.constData(), ReportSize, &written, nullptr) != FALSE;
}

bool USB::ReadReport(QByteArray &report)
{
    report.clear();
    QByteArray buffer(ReportSize, '\0');
    DWORD bytesRead = 0;
    const bool ok = readWithTimeLimit(buffer.data(), &bytesRead);
    // The full 65 bytes are handed back even after a failure or timeout, zeros where nothing came.
    // Only a complete report counts as true.
    report.append(buffer);
    return ok && bytesRead == ReportSize;
}

bool USB::readWithTimeLimit(void *buffer, DWORD *bytesRead)
{
    OVERLAPPED overlapped{};
    // A manual-reset event, unsignalled at first, lets the wait below detect completion.
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent)
        return false;
    // The read may finish at once (done true) or pend with ERROR_IO_PENDING; any other failure
    // returns false directly.
    BOOL done = ReadFile(readHandle, buffer, ReportSize, bytesRead, &overlapped);
    if (!done && GetLastError() == ERROR_IO_PENDING) {
        if (WaitForSingleObject(overlapped.hEvent, ReadTimeLimitMs) != WAIT_OBJECT_0)
            CancelIo(readHandle);
        // Waits for the cancel to land, so the buffer is no longer written to afterwards.
        done = GetOverlappedResult(readHandle, &overlapped, bytesRead, TRUE);
    }
    CloseHandle(overlapped.hEvent);
    // A read that completed just as the limit ran out still counts as done; a cancelled one
    // returns false.
    return done != FALSE;
}

void USB::in_USBArrived()
{
    OpenDevice();
}

void USB::in_USBRemoved()
{
    // Later reads and writes then fail until OpenDevice succeeds again.
    closeHandles();
}
