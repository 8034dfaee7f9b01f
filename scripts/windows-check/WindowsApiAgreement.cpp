// The Windows API as the device and window code use it: every call, value and record layout
// that platform/windows_standin/WindowsStandIn.h declares, spelled the way Windows spells it. The Windows check
// compiles this file twice: with the mingw-w64 compiler against the real Windows headers, and
// with the host compiler against our stand-in. Both must agree with what is written here.
// It also takes the address of every call, so that linking it for Windows proves that the
// import libraries hold them.
// 64-bit Windows has a single calling convention, so the function types leave WINAPI out.
#include "windows_api.h"

#include <cstddef>
#include <type_traits>

namespace {

// Used where the exact type matters: pointer typedefs, record fields and whole function
// signatures.
template <typename Declared, typename Expected>
constexpr bool sameType = std::is_same_v<Declared, Expected>;

// Integer types: only their width and signedness matter to the code.
template <typename T, std::size_t Bytes, bool Signed>
constexpr bool integer = std::is_integral_v<T> && sizeof(T) == Bytes && std::is_signed_v<T> == Signed;

static_assert(integer<BYTE, 1, false>);
static_assert(integer<WORD, 2, false>);
static_assert(integer<DWORD, 4, false>);
// BOOL is a signed 4-byte integer, not C++ bool. Its size counts in every record and signature
// that holds one.
static_assert(integer<BOOL, 4, true>);
static_assert(integer<UINT, 4, false>);
static_assert(integer<LONG, 4, true>);
// The pointer-sized types follow sizeof(void *), so these lines hold on any pointer width. The
// record sizes below hold only for 64-bit.
static_assert(integer<ULONG_PTR, sizeof(void *), false>);
static_assert(integer<LONG_PTR, sizeof(void *), true>);
// WPARAM is unsigned while LPARAM and LRESULT are signed. That choice decides how a negative value
// widens into them.
static_assert(integer<WPARAM, sizeof(void *), false>);
static_assert(integer<LPARAM, sizeof(void *), true>);
static_assert(integer<LRESULT, sizeof(void *), true>);
// UTF-16 code units, whatever the character type.
static_assert(sizeof(WCHAR) == 2 && std::is_unsigned_v<WCHAR>);
static_assert(sameType<PCWSTR, const WCHAR *> && sameType<LPCWSTR, const WCHAR *>);
static_assert(sameType<PBYTE, BYTE *> && sameType<PDWORD, DWORD *> && sameType<LPDWORD, DWORD *>);
static_assert(sameType<LPVOID, void *> && sameType<LPCVOID, const void *>);
// SetupDiGetClassDevsW can return INVALID_HANDLE_VALUE as an HDEVINFO only because both are plain
// void pointers.
static_assert(sameType<HANDLE, void *> && sameType<HDEVINFO, void *> && sameType<HDEVNOTIFY, void *>);
// Only pointer width is fixed for HWND; the type it points to is left open.
static_assert(std::is_pointer_v<HWND> && sizeof(HWND) == sizeof(void *));

// INFINITE, as a wait timeout, and WAIT_FAILED, as a wait result, share the all-ones value.
static_assert(TRUE == 1 && FALSE == 0);
static_assert(INFINITE == 0xFFFFFFFFu);

// Data1 takes 4 bytes, Data2 and Data3 take 2 each, and Data4 takes 8, for 16 in all. A GUID
// constant therefore lays out the same bytes under either header.
static_assert(sizeof(GUID) == 16 && offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 &&
              offsetof(GUID, Data4) == 8);

static_assert(ERROR_SUCCESS == 0);
static_assert(ERROR_FILE_NOT_FOUND == 2);
static_assert(ERROR_ACCESS_DENIED == 5);
static_assert(ERROR_INVALID_HANDLE == 6);
static_assert(ERROR_NOT_ENOUGH_MEMORY == 8);
static_assert(ERROR_INVALID_DATA == 13);
static_assert(ERROR_GEN_FAILURE == 31);
static_assert(ERROR_INVALID_PARAMETER == 87);
static_assert(ERROR_INSUFFICIENT_BUFFER == 122);
static_assert(ERROR_NO_MORE_ITEMS == 259);
static_assert(ERROR_OPERATION_ABORTED == 995);
static_assert(ERROR_IO_INCOMPLETE == 996);
static_assert(ERROR_IO_PENDING == 997);
static_assert(ERROR_DEVICE_NOT_CONNECTED == 1167);
static_assert(ERROR_INVALID_USER_BUFFER == 1784);
static_assert(sameType<decltype(GetLastError), DWORD()>);
static_assert(sameType<decltype(SetLastError), void(DWORD)>);

// SetupAPI. The records are packed to 8 bytes on 64-bit Windows, which gives the detail
// record's fixed header its size of 8.
static_assert(DIGCF_PRESENT == 0x2 && DIGCF_DEVICEINTERFACE == 0x10);
static_assert(SPDRP_HARDWAREID == 0x1 && REG_MULTI_SZ == 7 && SPINT_ACTIVE == 0x1);
// cbSize is a DWORD at 0 and the GUID fills bytes 4 to 20. Flags sits at 20, and Reserved aligns
// to 8 at 24, which gives 32 bytes.
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32 && offsetof(SP_DEVICE_INTERFACE_DATA, InterfaceClassGuid) == 4 &&
              offsetof(SP_DEVICE_INTERFACE_DATA, Flags) == 20 && offsetof(SP_DEVICE_INTERFACE_DATA, Reserved) == 24);
// Same shape as the interface record, with DevInst in place of Flags.
static_assert(sizeof(SP_DEVINFO_DATA) == 32 && offsetof(SP_DEVINFO_DATA, ClassGuid) == 4 &&
              offsetof(SP_DEVINFO_DATA, DevInst) == 20 && offsetof(SP_DEVINFO_DATA, Reserved) == 24);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8 &&
              offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4);
static_assert(sameType<decltype(SP_DEVICE_INTERFACE_DATA::Reserved), ULONG_PTR>);
static_assert(sameType<decltype(SP_DEVINFO_DATA::Reserved), ULONG_PTR>);
// The one-element array is the start of a path that runs past the fixed header.
static_assert(sameType<decltype(SP_DEVICE_INTERFACE_DETAIL_DATA_W::DevicePath), WCHAR[1]>);
static_assert(sameType<PSP_DEVICE_INTERFACE_DATA, SP_DEVICE_INTERFACE_DATA *>);
static_assert(sameType<PSP_DEVINFO_DATA, SP_DEVINFO_DATA *>);
static_assert(sameType<PSP_DEVICE_INTERFACE_DETAIL_DATA_W, SP_DEVICE_INTERFACE_DETAIL_DATA_W *>);
static_assert(sameType<decltype(SetupDiGetClassDevsW), HDEVINFO(const GUID *, PCWSTR, HWND, DWORD)>);
static_assert(sameType<decltype(SetupDiEnumDeviceInterfaces),
                       BOOL(HDEVINFO, PSP_DEVINFO_DATA, const GUID *, DWORD, PSP_DEVICE_INTERFACE_DATA)>);
static_assert(sameType<decltype(SetupDiEnumDeviceInfo), BOOL(HDEVINFO, DWORD, PSP_DEVINFO_DATA)>);
static_assert(sameType<decltype(SetupDiGetDeviceRegistryPropertyA),
                       BOOL(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD)>);
static_assert(sameType<decltype(SetupDiGetDeviceInterfaceDetailW),
                       BOOL(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD, PDWORD,
                                   PSP_DEVINFO_DATA)>);
static_assert(sameType<decltype(SetupDiDestroyDeviceInfoList), BOOL(HDEVINFO)>);

// Files and overlapped reads.
static_assert(GENERIC_READ == 0x80000000u && GENERIC_WRITE == 0x40000000u);
static_assert(FILE_SHARE_READ == 0x1 && FILE_SHARE_WRITE == 0x2);
static_assert(OPEN_EXISTING == 3 && FILE_FLAG_OVERLAPPED == 0x40000000u);
// WAIT_TIMEOUT is 0x102, a value apart from both WAIT_OBJECT_0 and WAIT_FAILED.
static_assert(WAIT_OBJECT_0 == 0 && WAIT_TIMEOUT == 0x102 && WAIT_FAILED == 0xFFFFFFFFu);
// Internal and InternalHigh are pointer-wide at 0 and 8. Offset and OffsetHigh are DWORDs at 16
// and 20, and hEvent sits at 24, which gives 32 bytes.
static_assert(sizeof(OVERLAPPED) == 32 && offsetof(OVERLAPPED, InternalHigh) == 8 && offsetof(OVERLAPPED, Offset) == 16 &&
              offsetof(OVERLAPPED, OffsetHigh) == 20 && offsetof(OVERLAPPED, hEvent) == 24);
static_assert(sameType<LPOVERLAPPED, OVERLAPPED *>);
static_assert(sameType<LPSECURITY_ATTRIBUTES, SECURITY_ATTRIBUTES *>);
static_assert(sameType<decltype(CreateFileW),
                       HANDLE(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)>);
static_assert(sameType<decltype(WriteFile), BOOL(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)>);
static_assert(sameType<decltype(ReadFile), BOOL(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)>);
static_assert(sameType<decltype(CloseHandle), BOOL(HANDLE)>);
static_assert(sameType<decltype(CreateEventW), HANDLE(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR)>);
static_assert(sameType<decltype(WaitForSingleObject), DWORD(HANDLE, DWORD)>);
static_assert(sameType<decltype(CancelIo), BOOL(HANDLE)>);
static_assert(sameType<decltype(GetOverlappedResult), BOOL(HANDLE, LPOVERLAPPED, LPDWORD, BOOL)>);

// Window messages and device notifications.
static_assert(sizeof(POINT) == 8 && offsetof(POINT, y) == 4);
static_assert(sameType<decltype(POINT::x), LONG>);
// hwnd fills 0 to 8 and message sits at 8, followed by 4 bytes of padding. wParam is at 16, lParam
// at 24, time at 32, and pt fills 36 to 44, padded to 48.
static_assert(sizeof(MSG) == 48 && offsetof(MSG, message) == 8 && offsetof(MSG, wParam) == 16 &&
              offsetof(MSG, lParam) == 24 && offsetof(MSG, time) == 32 && offsetof(MSG, pt) == 36);
static_assert(sameType<decltype(MSG::hwnd), HWND> && sameType<decltype(MSG::message), UINT> &&
              sameType<decltype(MSG::wParam), WPARAM> && sameType<decltype(MSG::lParam), LPARAM> &&
              sameType<decltype(MSG::time), DWORD> && sameType<decltype(MSG::pt), POINT>);
static_assert(WM_PAINT == 0x000F && WM_DEVICECHANGE == 0x0219);
// These are the wParam values that come with WM_DEVICECHANGE.
static_assert(DBT_DEVICEARRIVAL == 0x8000 && DBT_DEVICEQUERYREMOVE == 0x8001 && DBT_DEVICEREMOVEPENDING == 0x8003 &&
              DBT_DEVICEREMOVECOMPLETE == 0x8004);
static_assert(DBT_DEVTYP_OEM == 0 && DBT_DEVTYP_VOLUME == 2 && DBT_DEVTYP_PORT == 3 &&
              DBT_DEVTYP_DEVICEINTERFACE == 5 && DBT_DEVTYP_HANDLE == 6);
static_assert(DEVICE_NOTIFY_WINDOW_HANDLE == 0 && DEVICE_NOTIFY_ALL_INTERFACE_CLASSES == 0x4);
// The header is three DWORDs: size, device type and reserved, 12 bytes in all.
static_assert(sizeof(DEV_BROADCAST_HDR) == 12 && offsetof(DEV_BROADCAST_HDR, dbch_devicetype) == 4 &&
              offsetof(DEV_BROADCAST_HDR, dbch_reserved) == 8);
static_assert(sameType<PDEV_BROADCAST_HDR, DEV_BROADCAST_HDR *>);
// The header's three DWORDs come first, then the GUID from 12 to 28. dbcc_name starts at 28, and
// its single WCHAR makes 30, padded to 32. The name must be read from offset 28, not from sizeof.
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32 &&
              offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_devicetype) == 4 &&
              offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_reserved) == 8 &&
              offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_classguid) == 12 &&
              offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) == 28);
static_assert(sameType<decltype(DEV_BROADCAST_DEVICEINTERFACE_W::dbcc_name), WCHAR[1]>);
static_assert(sameType<PDEV_BROADCAST_DEVICEINTERFACE_W, DEV_BROADCAST_DEVICEINTERFACE_W *>);
// The recipient is passed as a HANDLE. DEVICE_NOTIFY_WINDOW_HANDLE, which is 0, marks it as a
// window.
static_assert(sameType<decltype(RegisterDeviceNotificationW), HDEVNOTIFY(HANDLE, LPVOID, DWORD)>);
static_assert(sameType<decltype(UnregisterDeviceNotification), BOOL(HDEVNOTIFY)>);

} // namespace

// Referenced from outside, so that the compiler keeps every address and the linker must find them.
extern const void *const windowsApiCalls[];
// Each call whose signature is asserted above appears here once. The HID interface GUID is listed
// too, so its storage must also be defined for the link to succeed.
const void *const windowsApiCalls[] = {
    reinterpret_cast<const void *>(&GetLastError),
    reinterpret_cast<const void *>(&SetLastError),
    reinterpret_cast<const void *>(&SetupDiGetClassDevsW),
    reinterpret_cast<const void *>(&SetupDiEnumDeviceInterfaces),
    reinterpret_cast<const void *>(&SetupDiEnumDeviceInfo),
    reinterpret_cast<const void *>(&SetupDiGetDeviceRegistryPropertyA),
    reinterpret_cast<const void *>(&SetupDiGetDeviceInterfaceDetailW),
    reinterpret_cast<const void *>(&SetupDiDestroyDeviceInfoList),
    reinterpret_cast<const void *>(&CreateFileW),
    reinterpret_cast<const void *>(&WriteFile),
    reinterpret_cast<const void *>(&ReadFile),
    reinterpret_cast<const void *>(&CloseHandle),
    reinterpret_cast<const void *>(&CreateEventW),
    reinterpret_cast<const void *>(&WaitForSingleObject),
    reinterpret_cast<const void *>(&CancelIo),
    reinterpret_cast<const void *>(&GetOverlappedResult),
    reinterpret_cast<const void *>(&RegisterDeviceNotificationW),
    reinterpret_cast<const void *>(&UnregisterDeviceNotification),
    &GUID_DEVINTERFACE_HID,
};
