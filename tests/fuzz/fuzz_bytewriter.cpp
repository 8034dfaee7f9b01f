// ByteWriter driven by a sequence of operations from the input, against a model of the array it
// must leave behind, its cursor and its growth. An allocate whose count takes the array past what
// an int can count cannot be met: it leaves the array and the cursor as they were, and like every
// allocate it switches growth off.
#include "FuzzSupport.h"

#include "ByteWriter.h"

#include <climits>
#include <memory>
#include <vector>

namespace {

enum Operation { PutByte, PutUInt16, PutUInt32, PutUInt64, PutBytes, PutBytesTerminated, Allocate, SetByteOrder,
                 PutOwnArray, TakeCopy, OperationCount };

constexpr int LongestBytes = 40;
// Writing the array into itself doubles it, and a dropped write still moves the cursor, which a
// later allocate reaches: past this, only the allocator would be tested.
constexpr int LongestOwnArray = 256;
constexpr std::size_t CopiesKept = 4;

// Counts within reach of the array, and counts beyond 2^31 from the cursor, which cannot be met.
// Meetable counts of many megabytes would only test the allocator.
quint32 allocateCount(fuzz::Input &input, qint64 cursor)
{
    static const quint64 beyond[] = {0, 1, 63, 1u << 30};
    const std::uint8_t choice = input.byte();
    if (choice < 0x80)
        return choice % 80;
    if (choice < 0xC0)
        return (choice & 0x3F) * 16;
    if (choice < 0xE0)
        return quint32(qMin<quint64>((quint64(1) << 31) - quint64(cursor) + beyond[choice % 4], UINT_MAX));
    return UINT_MAX - (choice & 0x1F);
}

struct WriterModel {
    QByteArray bytes;
    qint64 cursor = 0;
    bool growable;
    bool swapBytes = false;

    WriterModel(const QByteArray &bytes, int order, bool growable) : bytes(bytes), growable(growable)
    {
        setByteOrder(order);
    }
    void setByteOrder(int order)
    {
        if (order == 0 || order == 1)
            swapBytes = order == 0;
    }
    void growTo(qint64 size)
    {
        if (size > bytes.size())
            bytes.append(QByteArray(int(size - bytes.size()), '\0'));
    }
    void put(const QByteArray &value)
    {
        if (growable)
            growTo(cursor + value.size());
        if (cursor + value.size() <= bytes.size())
            bytes.replace(int(cursor), value.size(), value);
        cursor += value.size();
    }
    void putNumber(quint64 value, int size)
    {
        QByteArray stored;
        for (int i = 0; i < size; ++i)
            stored.append(char(value >> (8 * (swapBytes ? size - 1 - i : i))));
        put(stored);
    }
    void putTerminated(const QByteArray &value, quint8 terminator)
    {
        if (growable)
            growTo(cursor + value.size() + 1);
        put(value);
        if (cursor < bytes.size())
            bytes[int(cursor)] = char(terminator);
        ++cursor;
    }
    void allocate(quint32 count)
    {
        if (bytes.size() - cursor < qint64(count) && cursor + qint64(count) <= INT_MAX)
            growTo(cursor + count);
        growable = false;
    }
};

template <typename Number>
void putNumber(fuzz::Input &input, ByteWriter &writer, WriterModel &model, void (ByteWriter::*put)(Number))
{
    const Number value = input.number<Number>();
    (writer.*put)(value);
    model.putNumber(value, int(sizeof(Number)));
}

// A copy the caller took of the array: later writes must leave it alone.
struct Copy {
    QByteArray copy;
    QByteArray expected;
};

void runOperation(fuzz::Input &input, ByteWriter &writer, WriterModel &model, QByteArray *array,
                  std::vector<Copy> &copies)
{
    switch (input.byte() % OperationCount) {
    case PutByte:
        putNumber(input, writer, model, &ByteWriter::putByte);
        break;
    case PutUInt16:
        putNumber(input, writer, model, &ByteWriter::putUInt16);
        break;
    case PutUInt32:
        putNumber(input, writer, model, &ByteWriter::putUInt32);
        break;
    case PutUInt64:
        putNumber(input, writer, model, &ByteWriter::putUInt64);
        break;
    case PutBytes: {
        const QByteArray value = input.bytes(input.byte() % (LongestBytes + 1));
        writer.putBytes(value);
        model.put(value);
        break;
    }
    case PutBytesTerminated: {
        const QByteArray value = input.bytes(input.byte() % (LongestBytes + 1));
        const quint8 terminator = input.byte();
        writer.putBytesTerminated(value, terminator);
        model.putTerminated(value, terminator);
        break;
    }
    case Allocate: {
        const quint32 count = allocateCount(input, model.cursor);
        writer.allocate(count);
        model.allocate(count);
        break;
    }
    case SetByteOrder: {
        const int order = fuzz::byteOrder(input);
        writer.setByteOrder(order);
        model.setByteOrder(order);
        break;
    }
    case PutOwnArray:
        // The writer's own array written into itself, as it stands.
        if (array && array->size() <= LongestOwnArray) {
            writer.putBytes(*array);
            model.put(QByteArray(model.bytes));
        }
        break;
    case TakeCopy:
        if (array) {
            if (copies.size() == CopiesKept)
                copies.erase(copies.begin());
            copies.push_back({*array, model.bytes});
        }
        break;
    }
    FUZZ_CHECK(writer.position() == model.cursor);
    FUZZ_CHECK(writer.atEnd() == (model.cursor >= model.bytes.size()));
    FUZZ_CHECK(writer.overflowed() == (model.cursor > model.bytes.size()));
    if (array) {
        FUZZ_CHECK(*array == model.bytes);
        if (!copies.empty())
            FUZZ_CHECK(copies.back().copy == copies.back().expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t setup = input.byte();
    const bool callersArray = !(setup & 1);
    const bool growable = setup & 2;
    const int order = fuzz::byteOrder(input);
    QByteArray array = callersArray ? input.bytes(input.byte() % 64) : QByteArray();
    WriterModel model(array, order, growable);

    std::vector<Copy> copies;
    {
        std::unique_ptr<ByteWriter> writer = callersArray ? std::make_unique<ByteWriter>(&array, order, growable)
                                                          : std::make_unique<ByteWriter>(order, growable);
        while (!input.atEnd())
            runOperation(input, *writer, model, callersArray ? &array : nullptr, copies);
    }
    // The caller's array keeps everything written into it.
    if (callersArray)
        FUZZ_CHECK(array == model.bytes);
    for (const Copy &copy : copies)
        FUZZ_CHECK(copy.copy == copy.expected);
    return 0;
}
