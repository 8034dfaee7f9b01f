#pragma once

#include <QByteArray>
#include <QtGlobal>

// Memory space, address (32 bits, little-endian) and byte count: the payload of a read request,
// the echo in front of its reply and the head of a write request.
QByteArray MemoryPayload(quint8 space, quint32 address, quint8 count);
