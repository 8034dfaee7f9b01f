// SetupAPI over the HID system: a device information set is a snapshot of the present
// interfaces taken by SetupDiGetClassDevsW; everything else reads that snapshot by index.
#include "WindowsStandInHandles.h"

#include <cstring>

using namespace standin;

namespace {

// Holds its own vector of the interfaces present when the set was made. Each index handed out by
// the enumeration calls is a position in this vector.
struct DeviceInfoSet : KernelObject {
    DeviceInfoSet() : KernelObject(Kind::DeviceInfoSet) {}
    std::vector<HidInterface> interfaces;
};

// Returns the set only if the handle names a live object of the DeviceInfoSet kind. Otherwise
// callers return FALSE without setting an error of their own.
DeviceInfoSet *setOf(HDEVINFO handle)
{
    return static_cast<DeviceInfoSet *>(lookup(handle, KernelObject::Kind::DeviceInfoSet));
}

// The interface an element of the set stands for, or nullptr (and the error).
const HidInterface *memberOf(DeviceInfoSet *set, ULONG_PTR index)
{
    // Reserved comes back from the caller's record. An index past this set's end is rejected here
    // instead of reading outside the vector.
    if (index >= set->interfaces.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &set->interfaces[index];
}

} // namespace

// Only interface enumeration is served: a null GUID or a missing DIGCF_DEVICEINTERFACE flag fails
// with ERROR_INVALID_PARAMETER. Any other class GUID gives a valid but empty set, so enumeration
// on it ends at once. The enumerator, the window and the other flag bits are ignored.
HDEVINFO SetupDiGetClassDevsW(const GUID *classGuid, PCWSTR, HWND, DWORD flags)
{
    if (!classGuid || !(flags & DIGCF_DEVICEINTERFACE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_unique<DeviceInfoSet>();
    // Only HID interfaces live in this system, and only present ones.
    if (*classGuid == GUID_DEVINTERFACE_HID)
        set->interfaces = HidSystem::current()->presentInterfaces();
    // The returned handle stays usable until SetupDiDestroyDeviceInfoList releases the set.
    return registerObject(std::move(set));
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, const GUID *interfaceClassGuid, DWORD memberIndex,
                                 PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    DeviceInfoSet *set = setOf(handle);
    if (!set)
        return FALSE;
    // cbSize must equal the record size exactly; the device record argument is ignored.
    if (!interfaceClassGuid || !interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // A non-HID class and an index at or past the end both end enumeration the same way. So a loop
    // from 0 until ERROR_NO_MORE_ITEMS visits each member once.
    if (*interfaceClassGuid != GUID_DEVINTERFACE_HID || memberIndex >= set->interfaces.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    interfaceData->InterfaceClassGuid = *interfaceClassGuid;
    interfaceData->Flags = SPINT_ACTIVE;
    // Reserved is the only link back to the snapshot. SetupDiGetDeviceInterfaceDetailW reads it
    // through memberOf.
    interfaceData->Reserved = memberIndex;
    return TRUE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfo)
{
    DeviceInfoSet *set = setOf(handle);
    if (!set)
        return FALSE;
    if (!deviceInfo || deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (memberIndex >= set->interfaces.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    deviceInfo->ClassGuid = GUID_DEVINTERFACE_HID;
    // DevInst and Reserved both carry the member index. A device record from here and an interface
    // record with the same index therefore name the same interface.
    deviceInfo->DevInst = memberIndex;
    deviceInfo->Reserved = memberIndex;
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO handle, PSP_DEVINFO_DATA deviceInfo, DWORD property,
                                       PDWORD propertyRegDataType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize)
{
    DeviceInfoSet *set = setOf(handle);
    if (!set)
        return FALSE;
    if (!deviceInfo || deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const HidInterface *member = memberOf(set, deviceInfo->Reserved);
    if (!member)
        return FALSE;
    // Only the hardware id exists. Any other property, or a member without an id, fails before any
    // size is reported.
    if (property != SPDRP_HARDWAREID || member->hardwareId.isEmpty()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // The stored bytes are copied as they are, with no terminators added here, though the type is
    // reported as REG_MULTI_SZ.
    const auto size = static_cast<DWORD>(member->hardwareId.size());
    if (requiredSize)
        *requiredSize = size;
    if (propertyRegDataType)
        *propertyRegDataType = REG_MULTI_SZ;
    // Size and type are written before the buffer check, so a first call with a null buffer learns
    // the size. For example, a 20-byte id with a 16-byte buffer fails with
    // ERROR_INSUFFICIENT_BUFFER and sets requiredSize to 20.
    if (!propertyBuffer || propertyBufferSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(propertyBuffer, member->hardwareId.constData(), size);
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo)
{
    DeviceInfoSet *set = setOf(handle);
    if (!set)
        return FALSE;
    if (!interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const HidInterface *member = memberOf(set, interfaceData->Reserved);
    if (!member)
        return FALSE;
    const std::size_t characters = static_cast<std::size_t>(member->path.size()) + 1; // with the terminating zero
    // The size counts from the path's offset, not from the header's sizeof. A 10-character path
    // needs 11 WCHARs, so 4 + 22 = 26 bytes.
    const auto size = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                         characters * sizeof(WCHAR));
    if (requiredSize)
        *requiredSize = size;
    // The device record is filled before the detail buffer is checked, so even the sizing call
    // returns it.
    if (deviceInfo) {
        if (deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA)) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        deviceInfo->ClassGuid = GUID_DEVINTERFACE_HID;
        deviceInfo->DevInst = static_cast<DWORD>(interfaceData->Reserved);
        deviceInfo->Reserved = interfaceData->Reserved;
    }
    if (!detail) {
        // A null buffer with size 0 is the sizing call, and requiredSize is already set. A null
        // buffer with a nonzero size is a bad buffer.
        SetLastError(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // The size field names the fixed header, not the whole buffer.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detailSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Writes the path and its terminating zero. cbSize keeps the caller's value.
    std::memcpy(reinterpret_cast<char *>(detail) + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath),
                member->path.utf16(), characters * sizeof(WCHAR));
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    // Fails if the handle is not a live device information set.
    return destroyObject(handle, KernelObject::Kind::DeviceInfoSet) ? TRUE : FALSE;
}
