#pragma once
// The Windows calls the device and window code make. On Windows these are the system's own
// headers; elsewhere our stand-in declares the same names with the same meaning and serves
// them from the HID system of platform/HidSystem.h.
#ifdef _WIN32
#include <windows.h>
#include <setupapi.h>
#include <dbt.h>
#include <initguid.h>
#include <hidclass.h>
#else
#include "WindowsStandIn.h"
#endif
