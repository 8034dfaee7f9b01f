// The window's native messages: it registers for HID interface notifications on its first paint,
// and follows a remote control that is plugged in or pulled out.
#include "tarnokhotel.h"

#include "DeviceIdMatch.h"
#include "PictureGroups.h"
#include "TarnokRerovForm.h"
#include "WindowsMessageEvent.h"

using namespace PictureGroups;

namespace {

static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "the filter record as Windows lays it out");

bool isRemoteControlPath(const DEV_BROADCAST_DEVICEINTERFACE_W &record)
{
    return carriesRemoteDeviceId(QString::fromUtf16(reinterpret_cast<const ushort *>(record.dbcc_name)));
}

} // namespace

bool TarnokRerov::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(result);
    if (eventType != WindowsMessageEventType)
        return false;
    const MSG &msg = *static_cast<const MSG *>(message);

    if (msg.message == WM_PAINT && !notificationRegistered) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = GUID_DEVINTERFACE_HID;
        deviceNotify = RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(effectiveWinId()), &filter,
                                                   DEVICE_NOTIFY_WINDOW_HANDLE);
        // Once per window, whether or not the call succeeded.
        notificationRegistered = true;
        return false;
    }

    if (msg.message != WM_DEVICECHANGE)
        return false;
    const bool arrival = msg.wParam == DBT_DEVICEARRIVAL;
    if (!arrival && msg.wParam != DBT_DEVICEREMOVECOMPLETE)
        return false;
    const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(msg.lParam);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        !isRemoteControlPath(*reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(header)))
        return false;

    if (arrival)
        emit usb.USB_Arrived();
    else
        emit usb.USB_Removed();
    showUsbLink(*ui, arrival);
    // The GUI thread never waits for a transfer: while one holds the device the identification is
    // skipped, and the first poll after the transfer brings the view up to date.
    const std::optional<bool> identified = functions.TryIdentifyDevice();
    if (identified)
        checkDeviceConnection(*identified);
    return false;
}
