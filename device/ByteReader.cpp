/*
 * Reads numbers and byte runs off a private copy of the bytes, keeping the unread range between
 * cursor and end. take() is where reads consume: from the front it moves cursor up, from the back
 * it moves end down, and each read except getUntil and the peeks asks it for a start offset first.
 * A short read still consumes, so the offsets can cross and remaining() turns negative, which is
 * what overflowed() reports.
 */
#include "ByteReader.h"

#include <cstring>

ByteReader::ByteReader(const QByteArray &bytes, int byteOrder) : data(bytes)
{
    // Our own storage: the caller's bytes may be raw data that goes away before we do.
    data.detach();
    end = data.size();
    setByteOrder(byteOrder);
}

void ByteReader::setDirection(int newDirection)
{
    direction = newDirection;
}

void ByteReader::setByteOrder(int order)
{
    byteOrder = order;
    if (order == ByteOrder::BigEndian)
        swapBytes = true;
    else if (order == ByteOrder::LittleEndian)
        swapBytes = false;
}

qint64 ByteReader::remaining() const
{
    return end - cursor;
}

bool ByteReader::canRead(int count) const
{
    return remaining() >= count;
}

bool ByteReader::atEnd() const
{
    return cursor >= end;
}

bool ByteReader::overflowed() const
{
    return cursor > end;
}

// Consumes count bytes from the chosen end; returns where they lie, or -1 when they were not there.
qint64 ByteReader::take(int count)
{
    // A negative count is clamped to 0, so it moves neither offset.
    const qint64 size = qMax(count, 0);
    // Availability is judged before moving: a read of 4 with 2 remaining still moves by 4, leaves
    // remaining() at -2 and returns -1.
    const bool available = remaining() >= size;
    if (direction == 1) {
        // From the back the bytes lie just below the old end, so the new end is also their start
        // offset.
        end -= size;
        return available ? end : -1;
    }
    const qint64 from = cursor;
    cursor += size;
    return available ? from : -1;
}

quint64 ByteReader::getNumber(int size)
{
    const qint64 from = take(size);
    if (from < 0)
        return 0;
    const auto *in = reinterpret_cast<const uchar *>(data.constData()) + from;
    quint64 value = 0;
    for (int i = 0; i < size; ++i) {
        // In byte order 0 earlier bytes are shifted up, so bytes 12 34 read 0x1234; otherwise byte
        // i lands at bits 8*i, giving 0x3412.
        if (swapBytes)
            value = (value << 8) | in[i];
        else
            value |= quint64(in[i]) << (8 * i);
    }
    return value;
}

void ByteReader::read(void *destination, int count)
{
    const qint64 from = take(count);
    if (from < 0 || count <= 0)
        return;
    const char *in = data.constData() + from;
    auto *out = static_cast<char *>(destination);
    // Byte order 0 copies the block reversed: bytes 01 02 03 land as 03 02 01.
    if (swapBytes) {
        for (int i = 0; i < count; ++i)
            out[i] = in[count - 1 - i];
    } else {
        std::memcpy(out, in, size_t(count));
    }
}

void ByteReader::skip(int count)
{
    take(count);
}

quint8 ByteReader::getByte()
{
    return quint8(getNumber(1));
}

quint16 ByteReader::getUInt16()
{
    return quint16(getNumber(2));
}

quint32 ByteReader::getUInt32()
{
    return quint32(getNumber(4));
}

quint64 ByteReader::getUInt64()
{
    return getNumber(8);
}

QByteArray ByteReader::getBytes(int count)
{
    if (count < 0)
        return {};
    const qint64 from = take(count);
    // A short read yields count zero bytes rather than a shorter array, so the caller still gets
    // the length it asked for.
    if (from < 0)
        return QByteArray(count, '\0');
    return data.mid(int(from), count);
}

QByteArray ByteReader::getBytesRaw(int count)
{
    if (count < 0)
        return {};
    const qint64 from = take(count);
    if (from < 0)
        return QByteArray(count, '\0');
    return QByteArray::fromRawData(data.constData() + from, count);
}

QByteArray ByteReader::getRemaining()
{
    // An overflowed reader has a negative remaining(), clamped to 0 so getBytes returns an empty
    // array.
    return getBytes(int(qMax<qint64>(remaining(), 0)));
}

QByteArray ByteReader::getUntil(quint8 delimiter)
{
    const char *bytes = data.constData();
    if (direction == 1) {
        // The search runs down from end - 1, so it finds the delimiter nearest the end and returns
        // the bytes after it.
        for (qint64 at = end - 1; at >= cursor; --at) {
            if (quint8(bytes[at]) == delimiter) {
                const QByteArray result = data.mid(int(at + 1), int(end - at - 1));
                end = at;
                return result;
            }
        }
        const QByteArray result = remaining() > 0 ? data.mid(int(cursor), int(remaining())) : QByteArray();
        // With no delimiter, everything left is returned and end drops below cursor, so the reader
        // reports overflowed as after a short read.
        end = qMin(end, cursor) - 1;
        return result;
    }
    for (qint64 at = cursor; at < end; ++at) {
        if (quint8(bytes[at]) == delimiter) {
            const QByteArray result = data.mid(int(cursor), int(at - cursor));
            cursor = at + 1;
            return result;
        }
    }
    const QByteArray result = remaining() > 0 ? data.mid(int(cursor), int(remaining())) : QByteArray();
    // Cursor moves one past end, as if a missing delimiter had been consumed, which leaves the
    // reader overflowed.
    cursor = qMax(cursor, end) + 1;
    return result;
}

quint8 ByteReader::peekByte(int position) const
{
    if (position < 1 || remaining() < position)
        return 0;
    // From the back, position 1 is end - 1; from the front it is cursor.
    const qint64 at = direction == 1 ? end - position : cursor + position - 1;
    return quint8(data.at(int(at)));
}

const char *ByteReader::peekPointer(int count) const
{
    if (count < 0 || remaining() < count)
        return nullptr;
    // From the back, the next read of count bytes starts at end - count.
    return data.constData() + (direction == 1 ? end - count : cursor);
}
