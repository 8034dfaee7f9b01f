#pragma once

#include "ByteOrder.h"

#include <QByteArray>
#include <QtGlobal>

// Takes bytes, numbers and byte arrays off a copy of a QByteArray, from the front or the back.
//
// Byte order 0 is big-endian, 1 little-endian; any other value is stored but keeps the order
// that was in force (little-endian at construction).
//
// Every read consumes what it asked for, even when fewer bytes remain; such a short read
// copies nothing (numbers read 0, byte arrays are zeros) and leaves the reader overflowed.
// A negative count reads and consumes nothing (byte arrays are empty).
//
// The program reads only the remote's kind word with it (getUInt32); the rest is part of the
// reader's interface.
class ByteReader
{
public:
    ByteReader(const QByteArray &bytes, int byteOrder);

    // 0 reads from the front, 1 from the back.
    void setDirection(int direction);
    void setByteOrder(int order);

    // Copies count bytes, reversed in byte order 0; leaves the destination alone on a short read.
    void read(void *destination, int count);
    void skip(int count);
    quint8 getByte();
    quint16 getUInt16();
    quint32 getUInt32();
    quint64 getUInt64();
    // The next count bytes in their stored order.
    QByteArray getBytes(int count);
    // As getBytes, but refers to the reader's own storage: valid only while the reader lives.
    QByteArray getBytesRaw(int count);
    QByteArray getRemaining();
    // The bytes up to the delimiter, which is consumed and not returned.
    QByteArray getUntil(quint8 delimiter);

    // The position-th byte ahead (counted from 1) without consuming it; 0 when fewer remain.
    quint8 peekByte(int position) const;
    // Where the next read of count bytes takes them from; null when fewer remain.
    const char *peekPointer(int count) const;

    bool canRead(int count) const;
    bool atEnd() const;
    bool overflowed() const;

private:
    qint64 remaining() const;
    qint64 take(int count);
    quint64 getNumber(int size);

    QByteArray data;
    int byteOrder = 1;
    int direction = 0;
    bool swapBytes = false;
    // The unread range [cursor, end) as offsets into data; they cross after a short read.
    qint64 cursor = 0;
    qint64 end = 0;
};
