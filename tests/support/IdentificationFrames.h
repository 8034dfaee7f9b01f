#pragma once
// The request frames of an identification, byte for byte as the remote expects them.
#include <QByteArray>
#include <QList>

namespace IdentificationFrames {

inline const QByteArray Identify = QByteArray::fromHex("02010200000003");
inline const QByteArray AccessOn = QByteArray::fromHex("02011E0001FF03");
inline const QByteArray AccessOff = QByteArray::fromHex("02011E00000003");
inline const QByteArray FlagRead = QByteArray::fromHex("02061200250000200008B303");

// The four requests of an identification of a remote of the right kind.
inline QList<QByteArray> full()
{
    return {Identify, AccessOn, FlagRead, AccessOff};
}

} // namespace IdentificationFrames
