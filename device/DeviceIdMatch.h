#pragma once
// Whether a HID interface belongs to the remote control. The device search asks it of the first
// hardware-id string, the arrival and removal handler of the interface path: both carry the ids.
#include <QString>

// True when `name` holds one of the remote's device ids (RemoteProtocol::DeviceIds), in any case.
bool carriesRemoteDeviceId(const QString &name);
