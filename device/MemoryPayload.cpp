/*
 * Writes space, address and count through a growable little-endian writer: six bytes, 1 + 4 + 1.
 */
#include "MemoryPayload.h"

#include "ByteWriter.h"

QByteArray MemoryPayload(quint8 space, quint32 address, quint8 count)
{
    QByteArray payload;
    ByteWriter writer(&payload, ByteOrder::LittleEndian, true);
    writer.putByte(space);
    writer.putUInt32(address);
    writer.putByte(count);
    return payload;
}
