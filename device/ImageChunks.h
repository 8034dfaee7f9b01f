#pragma once

#include <QByteArray>
#include <QtGlobal>

// Where the configuration image lives in the remote and how the two workers cut it into chunks.
namespace ImageChunks {

constexpr quint8 Space = 0x22;
constexpr quint32 Address = 0xF00000;
constexpr int ImageSize = 1024;
// The largest count whose read reply (the echo and the data) still fits one input report.
constexpr int ChunkSize = 51;
// A read reply repeats the request payload in front of the memory bytes.
constexpr int EchoSize = 6;

constexpr quint16 WriteMemoryCode = 0x11;
constexpr quint16 ReadMemoryCode = 0x12;

// Memory space, address (32 bits, little-endian) and byte count: the payload of a read request,
// the echo in front of its reply and the head of a write request.
inline QByteArray memoryPayload(quint8 space, quint32 address, quint8 count)
{
    QByteArray payload;
    payload.append(char(space));
    for (int shift = 0; shift < 32; shift += 8)
        payload.append(char((address >> shift) & 0xFF));
    payload.append(char(count));
    return payload;
}

} // namespace ImageChunks
