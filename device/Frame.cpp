/*
 * Builds and checks the remote's frames. A request is the start byte, the payload length, the
 * 16-bit code low byte first, the payload, a checksum only when there is a payload, and the end
 * byte. ParseFrame reads a reply from its first start byte, with a marker at offset 4 and data
 * from offset 5, and checks before each field that the received size holds it.
 */
#include "Frame.h"

#include "RemoteProtocol.h"

using namespace RemoteProtocol;

namespace {

// Offsets inside a reply frame, counted from its start byte.
constexpr int LengthOffset = 1;
constexpr int CodeOffset = 2;
constexpr int MarkerOffset = 4;
constexpr int DataOffset = 5;

quint8 byteAt(const QByteArray &bytes, int index)
{
    return quint8(bytes.at(index));
}

} // namespace

quint8 FrameChecksum(const char *bytes, int length)
{
    quint8 sum = 0;
    for (int i = 0; i < length; ++i)
        sum = quint8(sum + quint8(bytes[i]));
    // E.g. bytes 0x10 and 0x20 sum to 0x30, so the checksum is 0xD0, and all three add to 0x100,
    // which wraps to 0.
    return quint8(0x100 - sum);
}

void BuildFrame(const Command &command, QByteArray &frame)
{
    // A copy, so that a record whose data is the output array still frames its payload.
    const QByteArray payload = command.data;
    frame.clear();
    frame.reserve(payload.size() + 6);
    frame.append(char(FrameStart));
    // The length byte keeps only the low 8 bits of the payload size.
    frame.append(char(quint8(payload.size())));
    frame.append(char(quint8(command.code)));
    frame.append(char(quint8(command.code >> 8)));
    frame.append(payload);
    if (!payload.isEmpty())
        frame.append(char(FrameChecksum(payload.constData(), payload.size())));
    frame.append(char(FrameEnd));
}

bool ParseFrame(const QByteArray &received, Command &command)
{
    // A copy, so that a report that is the record's own data survives the emptying below.
    const QByteArray report = received;
    command.data.clear();

    const int start = report.indexOf(char(FrameStart));
    if (start < 0)
        return false;
    const int available = report.size() - start;

    if (available <= CodeOffset + 1)
        return false;
    command.code = quint16(byteAt(report, start + CodeOffset)
                           | (byteAt(report, start + CodeOffset + 1) << 8));

    if (available <= MarkerOffset || byteAt(report, start + MarkerOffset) != ReplyMarker)
        return false;

    const int length = byteAt(report, start + LengthOffset);
    // With no data a reply is six bytes: start, length, two code bytes, marker, end. Data and its
    // checksum add length + 1, so a length of 3 needs 10 bytes.
    const int frameSize = length > 0 ? length + 7 : 6;
    if (frameSize > available)
        return false;

    int next = start + DataOffset;
    if (length > 0) {
        command.data = report.mid(next, length);
        next += length;
        if (byteAt(report, next) != FrameChecksum(command.data.constData(), length))
            return false;
        ++next;
    }
    return byteAt(report, next) == FrameEnd;
}

bool ParseStatusReply(const QByteArray &report)
{
    const int start = report.indexOf(char(FrameStart));
    if (start < 0 || report.size() - start < StatusReplySize)
        return false;
    // Only the size and the end byte at StatusReplySize - 1 are checked.
    return byteAt(report, start + StatusReplySize - 1) == FrameEnd;
}
