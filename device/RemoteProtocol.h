#pragma once

#include <QByteArray>
#include <QtGlobal>

// What is fixed of the remote control: how it is recognised, its reports, its commands and
// where its memory lies. The one home of these facts for the device code and the window.
namespace RemoteProtocol {

// Fragments of the first hardware-id string (and of the interface path) of a remote control,
// tried in this order; all three are the same kind of remote.
constexpr const char *DeviceIds[] = {"VID_7A4F&PID_1007", "VID_3F8D&PID_0004", "VID_7A4F&PID_1001"};

// Input and output reports: the report id 0, then a frame (or the status request) and zeros.
constexpr int ReportSize = 65;
constexpr int MaxFrameSize = ReportSize - 1;

// Frames:
//   request  02 N codeLo codeHi payload[N] checksum 03       (no checksum byte when N = 0)
//   reply    02 N codeLo codeHi 41 data[N] checksum 03       (no checksum byte when N = 0)
constexpr quint8 FrameStart = 0x02;
constexpr quint8 FrameEnd = 0x03;
constexpr quint8 ReplyMarker = 0x41;

// The status exchange is not framed: this single byte goes out, and the reply is 02, six
// status bytes, 03.
constexpr quint8 StatusRequest = 0x16;
constexpr int StatusReplySize = 8;

// Command codes.
constexpr quint16 IdentifyCode = 0x02;
constexpr quint16 MemoryCommandCode = 0x10;
constexpr quint16 WriteMemoryCode = 0x11;
constexpr quint16 ReadMemoryCode = 0x12;
constexpr quint16 MemoryAccessCode = 0x1E;
constexpr quint16 LedOnCode = 0x51;

// The LED command's fixed payload, as the remote expects it.
inline const QByteArray LedPayload = QByteArray::fromHex("0500380E00946E00030E008B6E000000");

// The configuration image in the remote's memory, and the chunks the two workers move it in.
constexpr quint8 ImageSpace = 0x22;
constexpr quint32 ImageAddress = 0xF00000;
constexpr int ImageSize = 1024;
// The largest count whose read reply (the echo and the data) still fits one input report.
constexpr int ChunkSize = 51;
// A read reply repeats the request payload (space, address, count) in front of the memory bytes.
constexpr int EchoSize = 6;
// An image that was read whole ends in an erased byte here.
constexpr int CheckOffset = 1022;
constexpr quint8 CheckValue = 0xFF;

// The device-kind test: the kind word at bytes 12..15 of the identification record (32 bits,
// little-endian) must be of the family, and the first byte of the flag block must be 1.
constexpr int KindWordOffset = 12;
constexpr quint32 KindWordMask = 0xFFFFFFE0;
constexpr quint32 KindWordFamily = 0x2020;
constexpr quint8 FlagSpace = 0x25;
constexpr quint32 FlagAddress = 0x200000;
constexpr int FlagBlockSize = 8;
constexpr quint8 RightKindFlag = 1;

} // namespace RemoteProtocol
