/*
 * Builds and parses the tests' own copy of the remote's frames. request and reply wrap a payload
 * in the start byte, the low byte of its length, two code bytes and, when there is a payload, a
 * checksum, then the end byte; reply also puts the acknowledge byte before the data. report pads a
 * frame into a 65-byte HID report behind report id 0. parseRequest reads such a written report
 * back into its code and payload.
 */
#include "SimFrame.h"

namespace SimFrame {

quint8 checksum(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char b : bytes)
        sum = static_cast<quint8>(sum + static_cast<quint8>(b));
    // Negating the byte sum makes sum and checksum add up to 0 modulo 256. For example, bytes 01
    // 02 sum to 3, the checksum is 0xFD, and 3 + 0xFD = 0x100.
    return static_cast<quint8>(-sum);
}

QByteArray request(quint16 code, const QByteArray &payload)
{
    QByteArray frame;
    frame += Start;
    frame += static_cast<char>(payload.size() & 0xFF);
    frame += static_cast<char>(code & 0xFF);
    frame += static_cast<char>(code >> 8);
    frame += payload;
    if (!payload.isEmpty())
        frame += static_cast<char>(checksum(payload));
    frame += End;
    return frame;
}

QByteArray reply(quint16 code, const QByteArray &data, char acknowledge)
{
    QByteArray frame;
    frame += Start;
    frame += static_cast<char>(data.size() & 0xFF);
    frame += static_cast<char>(code & 0xFF);
    frame += static_cast<char>(code >> 8);
    frame += acknowledge;
    frame += data;
    if (!data.isEmpty())
        frame += static_cast<char>(checksum(data));
    frame += End;
    return frame;
}

QByteArray report(const QByteArray &bytes)
{
    QByteArray r(1, '\0');
    // At most 64 bytes are kept behind the id, so the report never grows past 65.
    r += bytes.left(ReportSize - 1);
    r += QByteArray(ReportSize - r.size(), '\0');
    return r;
}

Request parseRequest(const QByteArray &report)
{
    Request r;
    if (report.size() < 6 || report.at(1) != Start)
        return r;
    const int n = static_cast<quint8>(report.at(2));
    // A frame without a payload has no checksum and is 5 bytes long; with n payload bytes it is n
    // + 6. For example, n = 1 gives 02 01 lo hi p cs 03, which is 7 bytes.
    const int length = n == 0 ? 5 : n + 6;
    if (1 + length > report.size())
        return r;
    r.code = static_cast<quint16>(static_cast<quint8>(report.at(3)) | (static_cast<quint8>(report.at(4)) << 8));
    r.payload = report.mid(5, n);
    r.frame = report.mid(1, length);
    // On a bad checksum the result stays invalid, but its code, payload and frame are already
    // filled in for the test to inspect.
    if (n > 0 && static_cast<quint8>(report.at(5 + n)) != checksum(r.payload))
        return r;
    // Valid only when the frame's last byte is End.
    r.valid = r.frame.endsWith(End);
    return r;
}

QByteArray le32(quint32 value)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((value >> (8 * i)) & 0xFF);
    return b;
}

QByteArray memoryReadPayload(quint8 space, quint32 address, quint8 count)
{
    return QByteArray(1, static_cast<char>(space)) + le32(address) + QByteArray(1, static_cast<char>(count));
}

} // namespace SimFrame
