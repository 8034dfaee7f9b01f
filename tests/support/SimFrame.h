#pragma once
// The remote control's frames, written a second time for the tests, apart from the production
// frame code, so that a fault there cannot hide itself in the simulation.
//
// Request (host to remote): 02 N code-lo code-hi payload[N] checksum 03   (no checksum when N = 0)
// Reply   (remote to host): 02 N code-lo code-hi 41 data[N] checksum 03   (no checksum when N = 0)
// The checksum makes the covered bytes add up to 0 modulo 256; it covers payload or data only.
#include "RemoteProtocol.h"

#include <QByteArray>
#include <QtGlobal>

namespace SimFrame {

constexpr int ReportSize = 65;
constexpr char Start = 0x02;
constexpr char End = 0x03;
constexpr char Acknowledge = 0x41;
// What the simulated remote puts where the 0x41 goes when it refuses a request.
constexpr char Refuse = 0x4E;
// The raw, unframed status request byte.
constexpr char StatusRequest = char(RemoteProtocol::StatusRequest);

quint8 checksum(const QByteArray &bytes);
QByteArray request(quint16 code, const QByteArray &payload);
QByteArray reply(quint16 code, const QByteArray &data, char acknowledge = Acknowledge);
// 00, then the bytes, then zeros up to 65 bytes (cut at 65).
QByteArray report(const QByteArray &bytes);

// A request frame found at byte 1 of a written report.
struct Request {
    bool valid = false;
    quint16 code = 0;
    QByteArray payload;
    QByteArray frame; // the frame's own bytes, without the report id and the zeros behind
};
Request parseRequest(const QByteArray &report);

// Little-endian payload fields.
QByteArray le32(quint32 value);
// The 6-byte payload of a memory read (and the echo in front of its reply).
QByteArray memoryReadPayload(quint8 space, quint32 address, quint8 count);

} // namespace SimFrame
