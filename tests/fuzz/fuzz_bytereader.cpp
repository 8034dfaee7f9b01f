// ByteReader driven by a sequence of operations from the input, against a model of what it must
// hold: the unread range as two positions that may cross, the direction and the byte order.
// Counts come in every sign and size. A negative count consumes nothing and reads nothing.
#include "FuzzSupport.h"

#include "ByteReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum Operation { Read, Skip, GetByte, GetUInt16, GetUInt32, GetUInt64, GetBytes, GetBytesRaw, GetRemaining,
                 GetUntil, PeekByte, PeekPointer, CanRead, SetDirection, SetByteOrder, OperationCount };

// Sizes near the data, small negative ones, the edges of int, and any 32-bit value.
int count(fuzz::Input &input)
{
    static const int edges[] = {INT_MIN, INT_MIN + 1, -65536, INT_MAX, INT_MAX - 1, INT_MAX - 7, 1 << 30, 65536};
    const std::uint8_t choice = input.byte();
    if (choice < 0x80)
        return choice % 72;
    if (choice < 0xA0)
        return -1 - (choice & 0x1F);
    if (choice < 0xC0)
        return edges[choice % (sizeof edges / sizeof *edges)];
    return input.number<qint32>();
}

struct ReaderModel {
    QByteArray bytes;
    qint64 cursor = 0;
    qint64 end;
    int direction = 0;
    bool swapBytes = false;

    ReaderModel(const QByteArray &bytes, int order) : bytes(bytes), end(bytes.size()) { setByteOrder(order); }

    void setByteOrder(int order)
    {
        if (order == 0 || order == 1)
            swapBytes = order == 0;
    }
    qint64 remaining() const { return end - cursor; }
    bool available(int n) const { return n >= 0 && remaining() >= n; }
    qint64 from(int n) const { return direction == 1 ? end - n : cursor; }
    QByteArray next(int n) const { return bytes.mid(int(from(n)), n); }
    void consume(int n)
    {
        if (n <= 0)
            return;
        if (direction == 1)
            end -= n;
        else
            cursor += n;
    }
    // The n bytes as a number (0 when they are not there), consumed either way.
    quint64 number(int n)
    {
        quint64 value = 0;
        if (available(n)) {
            const QByteArray b = next(n);
            for (int i = 0; i < n; ++i) {
                const quint64 byte = quint8(b.at(i));
                value = swapBytes ? value << 8 | byte : value | byte << (8 * i);
            }
        }
        consume(n);
        return value;
    }
    // The bytes of getBytes: n zeros when they are not there, nothing for a negative count.
    QByteArray take(int n)
    {
        const QByteArray result = n < 0 ? QByteArray() : available(n) ? next(n) : QByteArray(n, '\0');
        consume(n);
        return result;
    }
    QByteArray until(quint8 delimiter)
    {
        const QByteArray range = remaining() > 0 ? bytes.mid(int(cursor), int(remaining())) : QByteArray();
        if (direction == 1) {
            const int at = range.lastIndexOf(char(delimiter));
            if (at < 0) {
                end = qMin(end, cursor) - 1;
                return range;
            }
            end = cursor + at;
            return range.mid(at + 1);
        }
        const int at = range.indexOf(char(delimiter));
        if (at < 0) {
            cursor = qMax(cursor, end) + 1;
            return range;
        }
        cursor += at + 1;
        return range.left(at);
    }
    quint8 peek(int position) const
    {
        if (position < 1 || remaining() < position)
            return 0;
        return quint8(bytes.at(int(direction == 1 ? end - position : cursor + position - 1)));
    }
};

// A result of getBytesRaw with the bytes it must keep for as long as the reader lives.
struct RawResult {
    QByteArray raw;
    QByteArray expected;
};

// getBytes must hand out n zero bytes when they are not there: beyond this, that is a test of the allocator.
constexpr int LargestByteArray = 4096;
// Room for the reads that succeed, and then some, so that a short read that copies is caught.
constexpr int ReadTarget = 1024;
constexpr char Untouched = char(0xA5);

void runOperation(fuzz::Input &input, ByteReader &reader, ReaderModel &model, std::vector<RawResult> &raws)
{
    switch (input.byte() % OperationCount) {
    case Read: {
        const int n = count(input);
        std::vector<char> target(ReadTarget, Untouched);
        QByteArray expected(ReadTarget, Untouched);
        if (model.available(n) && n > 0) {
            QByteArray bytes = model.next(n);
            if (model.swapBytes)
                std::reverse(bytes.begin(), bytes.end());
            expected.replace(0, n, bytes);
        }
        model.consume(n);
        reader.read(target.data(), n);
        FUZZ_CHECK(QByteArray(target.data(), ReadTarget) == expected);
        break;
    }
    case Skip: {
        const int n = count(input);
        reader.skip(n);
        model.consume(n);
        break;
    }
    case GetByte:
        FUZZ_CHECK(reader.getByte() == model.number(1));
        break;
    case GetUInt16:
        FUZZ_CHECK(reader.getUInt16() == model.number(2));
        break;
    case GetUInt32:
        FUZZ_CHECK(reader.getUInt32() == model.number(4));
        break;
    case GetUInt64:
        FUZZ_CHECK(reader.getUInt64() == model.number(8));
        break;
    case GetBytes: {
        const int n = qMin(count(input), LargestByteArray);
        FUZZ_CHECK(reader.getBytes(n) == model.take(n));
        break;
    }
    case GetBytesRaw: {
        const int n = qMin(count(input), LargestByteArray);
        RawResult result{reader.getBytesRaw(n), model.take(n)};
        FUZZ_CHECK(result.raw == result.expected);
        raws.push_back(result);
        break;
    }
    case GetRemaining:
        FUZZ_CHECK(reader.getRemaining() == model.take(int(qMax<qint64>(model.remaining(), 0))));
        break;
    case GetUntil: {
        const quint8 delimiter = input.byte();
        FUZZ_CHECK(reader.getUntil(delimiter) == model.until(delimiter));
        break;
    }
    case PeekByte: {
        const int position = count(input);
        FUZZ_CHECK(reader.peekByte(position) == model.peek(position));
        break;
    }
    case PeekPointer: {
        const int n = count(input);
        const char *at = reader.peekPointer(n);
        if (model.available(n))
            FUZZ_CHECK(at && QByteArray(at, n) == model.next(n));
        else if (n >= 0)
            FUZZ_CHECK(!at);
        break;
    }
    case CanRead: {
        const int n = count(input);
        const bool can = reader.canRead(n);
        if (n >= 0)
            FUZZ_CHECK(can == model.available(n));
        break;
    }
    case SetDirection:
        model.direction = input.byte() & 1;
        reader.setDirection(model.direction);
        break;
    case SetByteOrder: {
        const int order = fuzz::byteOrder(input);
        reader.setByteOrder(order);
        model.setByteOrder(order);
        break;
    }
    }
    FUZZ_CHECK(reader.atEnd() == (model.cursor >= model.end));
    FUZZ_CHECK(reader.overflowed() == (model.cursor > model.end));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input input(data, size);
    const int order = fuzz::byteOrder(input);
    const QByteArray content = input.bytes(input.byte());
    ReaderModel model(content, order);

    // The reader is made from raw data that goes away at once: it must read its own copy.
    auto source = std::make_unique<char[]>(std::size_t(content.size()) + 1);
    std::memcpy(source.get(), content.constData(), std::size_t(content.size()));
    ByteReader reader(QByteArray::fromRawData(source.get(), content.size()), order);
    source.reset();

    std::vector<RawResult> raws;
    while (!input.atEnd())
        runOperation(input, reader, model, raws);
    for (const RawResult &result : raws)
        FUZZ_CHECK(result.raw == result.expected);
    return 0;
}
