#include "ByteWriter.h"

#include <cstring>
#include <limits>

namespace {

// The most bytes a QByteArray can be asked to hold.
constexpr qint64 MaxArraySize = std::numeric_limits<int>::max();

} // namespace

ByteWriter::ByteWriter(QByteArray *buffer, int byteOrder, bool growable)
    : buffer(buffer), growable(growable), ownsBuffer(false)
{
    Q_ASSERT(buffer);
    buffer->detach();
    setByteOrder(byteOrder);
}

ByteWriter::ByteWriter(int byteOrder, bool growable)
    : buffer(new QByteArray), growable(growable), ownsBuffer(true)
{
    setByteOrder(byteOrder);
}

ByteWriter::~ByteWriter()
{
    if (ownsBuffer)
        delete buffer;
}

void ByteWriter::setByteOrder(int order)
{
    byteOrder = order;
    if (order == ByteOrder::BigEndian)
        swapBytes = true;
    else if (order == ByteOrder::LittleEndian)
        swapBytes = false;
}

qint64 ByteWriter::end() const
{
    return buffer->size();
}

bool ByteWriter::atEnd() const
{
    return cursor >= end();
}

bool ByteWriter::overflowed() const
{
    return cursor > end();
}

int ByteWriter::position() const
{
    return int(cursor);
}

// True when count bytes can be written at the cursor, after growing the array if allowed.
bool ByteWriter::makeRoom(qint64 count)
{
    if (cursor + count <= end())
        return true;
    if (!growable || cursor + count > MaxArraySize)
        return false;
    buffer->resize(int(cursor + count));
    // Checked again: a size the allocator could not give must not turn into a stray write.
    return cursor + count <= end();
}

void ByteWriter::putNumber(quint64 value, int size)
{
    if (makeRoom(size)) {
        // data() keeps the array unshared, so a copy someone took earlier is left alone.
        auto *out = reinterpret_cast<uchar *>(buffer->data()) + cursor;
        for (int i = 0; i < size; ++i) {
            const int shift = swapBytes ? 8 * (size - 1 - i) : 8 * i;
            out[i] = uchar(value >> shift);
        }
    }
    cursor += size;
}

void ByteWriter::putByte(quint8 value)
{
    putNumber(value, 1);
}

void ByteWriter::putUInt16(quint16 value)
{
    putNumber(value, 2);
}

void ByteWriter::putUInt32(quint32 value)
{
    putNumber(value, 4);
}

void ByteWriter::putUInt64(quint64 value)
{
    putNumber(value, 8);
}

void ByteWriter::putBytes(const QByteArray &bytes)
{
    // A copy, so that writing the writer's own array into itself survives the resize.
    const QByteArray source = bytes;
    const int count = source.size();
    if (count > 0 && makeRoom(count))
        std::memcpy(buffer->data() + cursor, source.constData(), size_t(count));
    cursor += count;
}

void ByteWriter::putBytesTerminated(const QByteArray &bytes, quint8 terminator)
{
    const QByteArray source = bytes;
    if (growable)
        makeRoom(qint64(source.size()) + 1);
    putBytes(source);
    if (cursor < end())
        buffer->data()[cursor] = char(terminator);
    ++cursor;
}

void ByteWriter::allocate(quint32 count)
{
    // A size that no QByteArray can have would wrap round and shrink the caller's array.
    if (end() - cursor < qint64(count) && cursor + count <= MaxArraySize) {
        const int oldSize = buffer->size();
        buffer->resize(int(cursor + count));
        // QByteArray leaves new bytes uninitialised; nobody should find old heap contents there.
        if (buffer->size() > oldSize)
            std::memset(buffer->data() + oldSize, 0, size_t(buffer->size() - oldSize));
    }
    growable = false;
}
