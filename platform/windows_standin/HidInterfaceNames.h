#pragma once
// The Windows forms of a HID interface's names, which our backends hand out so that code written
// for Windows (id matching on hardware ids and interface paths) works unchanged.
#include <QByteArray>
#include <QString>

namespace HidInterfaceNames {

// \\?\hid#vid_7a4f&pid_1007#<instance>#{4d1e55b2-f16f-11cf-88cb-001111000030}
QString interfacePath(quint16 vendorId, quint16 productId, const QString &instance);
// The <instance> part of such a path; empty when the path is not of that form.
QString instanceOf(const QString &path);
// "HID\VID_7A4F&PID_1007&REV_0100", "HID\VID_7A4F&PID_1007", "HID_DEVICE", as a multi-string.
QByteArray hardwareId(quint16 vendorId, quint16 productId, quint16 release);

} // namespace HidInterfaceNames
