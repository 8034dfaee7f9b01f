#pragma once

#include "Command.h"

#include <QByteArray>
#include <QtGlobal>

// The framing of the remote control's commands and replies (the layout is in RemoteProtocol.h).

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
