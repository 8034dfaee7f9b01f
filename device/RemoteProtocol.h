#pragma once

#include <QtGlobal>

// What is fixed of the remote control: how it is recognised, its reports, its commands and
// where its memory lies. The one home of these facts for the device code and the window.
namespace RemoteProtocol {

// Fragments of the first hardware-id string (and of the interface path) of a remote control,
// tried in this order; all three are the same kind of remote.
constexpr const char *DeviceIds[] = {"VID_7A4F&PID_1007", "VID_3F8D&PID_0004", "VID_7A4F&PID_1001"};

} // namespace RemoteProtocol
