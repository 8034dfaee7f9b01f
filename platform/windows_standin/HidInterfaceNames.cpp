/*
 * Builds and takes apart the Windows forms of a HID interface's names: the interface path from
 * vendor id, product id and instance, the instance back out of such a path, and the hardware-id
 * multi-string.
 */
#include "HidInterfaceNames.h"

namespace HidInterfaceNames {

namespace {
// Constant-initialised: paths are also made while other files' statics are initialised.
template <int N>
constexpr QLatin1String constant(const char (&text)[N])
{
    // N counts the array's terminating zero, so N - 1 leaves it out of the string.
    return QLatin1String(text, N - 1);
}
constexpr QLatin1String ClassSuffix = constant("#{4d1e55b2-f16f-11cf-88cb-001111000030}");
constexpr QLatin1String Prefix = constant("\\\\?\\hid#");
} // namespace

QString interfacePath(quint16 vendorId, quint16 productId, const QString &instance)
{
    // %04x pads to four lower-case hex digits, so vendor 0x7a4f and product 0x1007 give
    // "vid_7a4f&pid_1007#".
    return Prefix + QString::asprintf("vid_%04x&pid_%04x#", vendorId, productId) + instance + ClassSuffix;
}

QString instanceOf(const QString &path)
{
    // Compared without regard to case, so an upper-case path is accepted too.
    if (!path.startsWith(Prefix, Qt::CaseInsensitive) || !path.endsWith(ClassSuffix, Qt::CaseInsensitive))
        return {};
    const QString middle = path.mid(Prefix.size(), path.size() - Prefix.size() - ClassSuffix.size());
    // The first '#' ends the vid/pid part; everything after it is the instance, even if it holds
    // further '#'.
    const int hash = middle.indexOf(QLatin1Char('#'));
    return hash < 0 ? QString() : middle.mid(hash + 1);
}

QByteArray hardwareId(quint16 vendorId, quint16 productId, quint16 release)
{
    QByteArray id;
    id += QByteArray("HID\\VID_") + QByteArray::number(vendorId, 16).rightJustified(4, '0').toUpper() + "&PID_" +
          QByteArray::number(productId, 16).rightJustified(4, '0').toUpper();
    const QByteArray withoutRevision = id;
    id += "&REV_" + QByteArray::number(release, 16).rightJustified(4, '0').toUpper();
    // Each id ends with a zero and a second zero ends the list, as a REG_MULTI_SZ does.
    id += '\0';
    id += withoutRevision;
    id += '\0';
    id += "HID_DEVICE";
    id += '\0';
    id += '\0';
    return id;
}

} // namespace HidInterfaceNames
