#pragma once

#include "ByteOrder.h"

#include <QByteArray>
#include <QtGlobal>

// Puts bytes, numbers and byte arrays at a moving cursor into a QByteArray.
//
// Byte order 0 is big-endian, 1 little-endian; any other value is stored but keeps the order
// that was in force (little-endian at construction).
//
// A growable writer resizes the array by exactly what a write needs. A fixed one drops a
// value that does not fit, whole, and still moves the cursor, so position() always counts
// the bytes the caller tried to write and overflowed() tells that something was dropped.
// While a writer is in use, nobody else may resize or assign its array.
class ByteWriter
{
public:
    // Writes into the caller's array from its first byte; the array stays the caller's.
    ByteWriter(QByteArray *buffer, int byteOrder, bool growable);
    ~ByteWriter();

    ByteWriter(const ByteWriter &) = delete;
    ByteWriter &operator=(const ByteWriter &) = delete;

    void putByte(quint8 value);
    void putUInt32(quint32 value);

    // The rest is part of the writer's interface; nothing in the program calls it.
    // Writes into an empty array of its own.
    ByteWriter(int byteOrder, bool growable);
    void putUInt16(quint16 value);
    void putUInt64(quint64 value);
    // The bytes in their stored order; no byte-order change.
    void putBytes(const QByteArray &bytes);
    // putBytes, then the terminator when there is still room for it.
    void putBytesTerminated(const QByteArray &bytes, quint8 terminator);
    // Makes the array reach at least count bytes past the cursor (new bytes are 0), then
    // switches growth off. The cursor does not move. A count that no array can hold (cursor
    // plus count past 2^31 - 1) is refused: the array stays as it was, growth goes off all the same.
    void allocate(quint32 count);
    void setByteOrder(int order);
    bool atEnd() const;
    bool overflowed() const;
    int position() const;

private:
    qint64 end() const;
    bool makeRoom(qint64 count);
    void putNumber(quint64 value, int size);

    QByteArray *buffer;
    int byteOrder = 1;
    bool growable;
    bool ownsBuffer;
    bool swapBytes = false;
    // An offset rather than a pointer: dropped writes move it past the end of the array.
    qint64 cursor = 0;
};
