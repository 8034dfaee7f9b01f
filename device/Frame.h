#pragma once

#include "Command.h"

#include <QByteArray>
#include <QtGlobal>

// The framing of the remote control's commands and replies:
//   request  02 N codeLo codeHi payload[N] checksum 03       (no checksum byte when N = 0)
//   reply    02 N codeLo codeHi 41 data[N] checksum 03       (no checksum byte when N = 0)
// The status exchange is not framed: a single byte 0x16 goes out, and the reply is
// 02, six status bytes, 03.
namespace FrameByte {
constexpr quint8 Start = 0x02;
constexpr quint8 End = 0x03;
constexpr quint8 ReplyMarker = 0x41;
constexpr quint8 StatusRequest = 0x16;
}

// The output report carries the frame behind its report id, so a longer frame cannot go out.
constexpr int MaxRequestFrameSize = 64;
// 02, six status bytes, 03.
constexpr int StatusReplySize = 8;

// Empties frame and fills it with the request frame for command.
void BuildFrame(const Command &command, QByteArray &frame);

// Looks for the reply frame at the first byte 0x02 of the received report. On success the
// record holds the reply's code and data. A failure leaves the data empty, except after a
// checksum or end byte that does not match; the code is the reply's once its two bytes were
// seen. A frame that would run past the received bytes fails without anything past them read.
bool ParseFrame(const QByteArray &report, Command &command);

// True when the report holds a status reply at its first byte 0x02.
bool ParseStatusReply(const QByteArray &report);

// The two's complement of the 8-bit sum, so that the bytes and their checksum add up to 0.
quint8 FrameChecksum(const char *bytes, int length);
