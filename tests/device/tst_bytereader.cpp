/*
 * Tests a reader that takes numbers and byte runs from either end of a byte array, in big- or
 * little-endian order, and that reports overflow instead of reading past what remains. Each test
 * builds a reader over a short array. It picks an end with setDirection and a number order with
 * the constructor or setByteOrder, then checks the values read. Most tests also check the
 * overflowed, atEnd or canRead state the reads leave. The helpers getNumber and readWith let one
 * data row reach every kind of read by size or by name, so the short-read and negative-count rows
 * check each read the same way.
 */
#include "ByteReader.h"

#include <QtTest>

#include <cstring>
#include <vector>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

const QByteArray sixBytes = QByteArray::fromHex("01 02 03 04 05 06");

// Maps a size of 1, 2 or 4 to the matching getter; any other size, 8 in the rows here, reads 64
// bits.
quint64 getNumber(ByteReader &reader, int size)
{
    switch (size) {
    case 1: return reader.getByte();
    case 2: return reader.getUInt16();
    case 4: return reader.getUInt32();
    default: return reader.getUInt64();
    }
}

// Reads count bytes with the named operation: what getBytes or getBytesRaw gave (copied), what
// the destination of read holds afterwards (EE EE EE EE before), nothing for skip.
QByteArray readWith(ByteReader &reader, const QString &operation, int count)
{
    if (operation == "getBytes")
        return reader.getBytes(count);
    if (operation == "getBytesRaw") {
        const QByteArray raw = reader.getBytesRaw(count);
        // The bytes are copied into a fresh array so the result no longer refers to the reader's
        // storage, which getBytesRaw may point into (see getBytesRawRefersToReadersStorage).
        return raw.size() < 0 ? QByteArray("a negative size") : QByteArray(raw.constData(), raw.size());
    }
    if (operation == "read") {
        char destination[4];
        // Filling with EE first shows whether read touched the destination: a refused read leaves
        // all four bytes equal to Untouched.
        std::memset(destination, 0xEE, sizeof destination);
        reader.read(destination, count);
        return QByteArray(destination, 4);
    }
    // Any other name, skip in the rows here, consumes bytes and returns an empty array.
    reader.skip(count);
    return {};
}

const QByteArray Untouched(4, '\xEE');

} // namespace

class ByteReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void numbersInByteOrder_data();
    void numbersInByteOrder();
    void readCopiesInByteOrder_data();
    void readCopiesInByteOrder();
    void bytesKeepStoredOrder();
    void shortReadsGiveZerosAndOverflow_data();
    void shortReadsGiveZerosAndOverflow();
    void negativeCountsReadNothing_data();
    void negativeCountsReadNothing();
    void getUntil_data();
    void getUntil();
    void getRemaining();
    void getBytesRawRefersToReadersStorage();
    void readerKeepsItsOwnCopy();
    void peekByte_data();
    void peekByte();
    void peekPointer_data();
    void peekPointer();
};

void ByteReaderTest::numbersInByteOrder_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<int>("nextByte");

    // The bytes are 01 02 03 04 05 06; nextByte is what getByte gives afterwards from the same end.
    QTest::newRow("byte from the front") << 0 << 0 << 1 << quint64(0x01) << 0x02;
    QTest::newRow("16-bit big-endian") << 0 << 0 << 2 << quint64(0x0102) << 0x03;
    QTest::newRow("16-bit little-endian") << 1 << 0 << 2 << quint64(0x0201) << 0x03;
    QTest::newRow("32-bit big-endian") << 0 << 0 << 4 << quint64(0x01020304) << 0x05;
    QTest::newRow("32-bit little-endian") << 1 << 0 << 4 << quint64(0x04030201) << 0x05;
    // Order 5 given to the constructor reads like order 1: 01 02 03 04 becomes 0x04030201.
    QTest::newRow("order 5 at construction is little-endian") << 5 << 0 << 4 << quint64(0x04030201) << 0x05;
    QTest::newRow("byte from the back") << 0 << 1 << 1 << quint64(0x06) << 0x05;
    // From the back the two bytes are 05 06 in stored order, big-endian makes 0x0506, and the next
    // byte from the back is 04.
    QTest::newRow("16-bit big-endian from the back") << 0 << 1 << 2 << quint64(0x0506) << 0x04;
    QTest::newRow("16-bit little-endian from the back") << 1 << 1 << 2 << quint64(0x0605) << 0x04;
    // Four bytes from the back are 03 04 05 06, leaving 01 02, so the next byte from the back is
    // 02.
    QTest::newRow("32-bit big-endian from the back") << 0 << 1 << 4 << quint64(0x03040506) << 0x02;
}

void ByteReaderTest::numbersInByteOrder()
{
    QFETCH(int, order);
    QFETCH(int, direction);
    QFETCH(int, size);
    QFETCH(quint64, value);
    QFETCH(int, nextByte);

    ByteReader reader(sixBytes, order);
    reader.setDirection(direction);
    QCOMPARE(getNumber(reader, size), value);
    // The next getByte comes from the same end, so it shows how many bytes the number consumed.
    QCOMPARE(int(reader.getByte()), nextByte);
    QVERIFY(!reader.overflowed());
}

void ByteReaderTest::readCopiesInByteOrder_data()
{
    QTest::addColumn<QList<int>>("orders");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QByteArray>("copied");

    // Unlike getBytes, read copies the four bytes as stored for little-endian and reversed for
    // big-endian.
    QTest::newRow("little-endian keeps stored order") << QList<int>{1} << 0 << hex("01 02 03 04");
    QTest::newRow("big-endian reverses") << QList<int>{0} << 0 << hex("04 03 02 01");
    // From the back the four bytes taken are 03 04 05 06, copied reversed.
    QTest::newRow("big-endian from the back") << QList<int>{0} << 1 << hex("06 05 04 03");
    // The first order goes to the constructor and the rest to setByteOrder in turn; passed to
    // setByteOrder, order 5 leaves the current order in place, unlike at construction.
    QTest::newRow("order 5 keeps big-endian") << QList<int>{0, 5} << 0 << hex("04 03 02 01");
    QTest::newRow("order 5 keeps little-endian") << QList<int>{0, 1, 5} << 0 << hex("01 02 03 04");
}

void ByteReaderTest::readCopiesInByteOrder()
{
    QFETCH(QList<int>, orders);
    QFETCH(int, direction);
    QFETCH(QByteArray, copied);

    ByteReader reader(sixBytes, orders.first());
    for (int i = 1; i < orders.size(); ++i)
        reader.setByteOrder(orders.at(i));
    reader.setDirection(direction);
    char destination[4] = {};
    reader.read(destination, 4);
    QCOMPARE(QByteArray(destination, 4).toHex(' '), copied.toHex(' '));
    // Four of six bytes are consumed, so two remain: canRead(2) holds and canRead(3) does not.
    QVERIFY(reader.canRead(2));
    QVERIFY(!reader.canRead(3));
}

void ByteReaderTest::bytesKeepStoredOrder()
{
    // Byte order applies to numbers only.
    ByteReader reader(sixBytes, 0);
    QCOMPARE(reader.getBytes(2).toHex(' '), QByteArray("01 02"));
    reader.setDirection(1);
    // Direction 1 takes the last two bytes, still in stored order 05 06 although the order is
    // big-endian.
    QCOMPARE(reader.getBytes(2).toHex(' '), QByteArray("05 06"));
    // With 03 04 left, skipping one byte from the back removes 04.
    reader.skip(1);
    // Only 03 remains, so taking it leaves the reader at its end without overflow.
    QCOMPARE(reader.getBytesRaw(1).toHex(' '), QByteArray("03"));
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.overflowed());
}

void ByteReaderTest::shortReadsGiveZerosAndOverflow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("count");

    const QByteArray three = hex("01 02 03");
    // Every kind of read is tried from both ends on too few bytes, e.g. getUInt32 on three.
    for (int direction : {0, 1}) {
        const char *side = direction == 0 ? "front" : "back";
        QTest::addRow("getByte on nothing, %s", side) << QByteArray() << direction << "number" << 1;
        QTest::addRow("getUInt16 on one byte, %s", side) << hex("01") << direction << "number" << 2;
        QTest::addRow("getUInt32 on three bytes, %s", side) << three << direction << "number" << 4;
        QTest::addRow("getUInt64 on seven bytes, %s", side) << hex("01 02 03 04 05 06 07") << direction << "number" << 8;
        QTest::addRow("getBytes of four on three, %s", side) << three << direction << "getBytes" << 4;
        QTest::addRow("getBytesRaw of four on three, %s", side) << three << direction << "getBytesRaw" << 4;
        QTest::addRow("read of four on three, %s", side) << three << direction << "read" << 4;
        QTest::addRow("skip of four on three, %s", side) << three << direction << "skip" << 4;
    }
}

void ByteReaderTest::shortReadsGiveZerosAndOverflow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, direction);
    QFETCH(QString, read);
    QFETCH(int, count);

    ByteReader reader(bytes, 0);
    reader.setDirection(direction);
    // A short number reads as 0, a short getBytes or getBytesRaw gives count zero bytes, a short
    // read leaves the destination untouched and a short skip gives nothing.
    if (read == "number")
        QCOMPARE(getNumber(reader, count), quint64(0));
    else if (read.startsWith("getBytes"))
        QCOMPARE(readWith(reader, read, count), QByteArray(count, '\0'));
    else
        QCOMPARE(readWith(reader, read, count), read == "read" ? Untouched : QByteArray());

    // A short read consumes everything that was left and sets overflowed, so even canRead(0) fails
    // afterwards.
    QVERIFY(reader.overflowed());
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.canRead(0));
    // Nothing is left to read afterwards either.
    QCOMPARE(int(reader.getByte()), 0);
    QCOMPARE(reader.getRemaining(), QByteArray());
}

void ByteReaderTest::negativeCountsReadNothing_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("count");

    for (int direction : {0, 1}) {
        const char *side = direction == 0 ? "front" : "back";
        QTest::addRow("getBytes(-1), %s", side) << direction << "getBytes" << -1;
        QTest::addRow("getBytesRaw(-3), %s", side) << direction << "getBytesRaw" << -3;
        QTest::addRow("read of -2, %s", side) << direction << "read" << -2;
        QTest::addRow("skip(-2), %s", side) << direction << "skip" << -2;
    }
}

void ByteReaderTest::negativeCountsReadNothing()
{
    QFETCH(int, direction);
    QFETCH(QString, read);
    QFETCH(int, count);

    // One byte consumed at each end, so that a read from either end could reach consumed bytes.
    ByteReader reader(sixBytes, 0);
    reader.getByte();
    reader.setDirection(1);
    reader.getByte();
    reader.setDirection(direction);

    // Negative counts are refused without overflow; read with a negative count leaves the
    // destination filled with EE.
    QCOMPARE(readWith(reader, read, count), read == "read" ? Untouched : QByteArray());

    QVERIFY(!reader.overflowed());
    // The four middle bytes are all still there, so neither end moved.
    QCOMPARE(reader.getRemaining().toHex(' '), QByteArray("02 03 04 05"));
}

void ByteReaderTest::getUntil_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<bool>("overflowed");

    // The delimiter is ';' throughout.
    QTest::newRow("front") << QByteArray("A;B") << 0 << QByteArray("A") << QByteArray("B") << false;
    // From the back, the result is what follows the last ';' and the rest is what precedes it; the
    // delimiter is in neither.
    QTest::newRow("back") << QByteArray("A;B") << 1 << QByteArray("B") << QByteArray("A") << false;
    QTest::newRow("back keeps stored order") << QByteArray("AB;CD") << 1 << QByteArray("CD") << QByteArray("AB") << false;
    QTest::newRow("first of two, front") << QByteArray("A;B;C") << 0 << QByteArray("A") << QByteArray("B;C") << false;
    QTest::newRow("last of two, back") << QByteArray("A;B;C") << 1 << QByteArray("C") << QByteArray("A;B") << false;
    // A delimiter right at the reading end gives an empty result and is consumed, without
    // overflow.
    QTest::newRow("delimiter first, front") << QByteArray(";AB") << 0 << QByteArray() << QByteArray("AB") << false;
    QTest::newRow("delimiter last, back") << QByteArray("AB;") << 1 << QByteArray() << QByteArray("AB") << false;
    QTest::newRow("delimiter alone") << QByteArray(";") << 0 << QByteArray() << QByteArray() << false;
    // Without a delimiter, all that remains is returned and overflowed is set, so the rest is
    // empty.
    QTest::newRow("no delimiter, front") << QByteArray("AB") << 0 << QByteArray("AB") << QByteArray() << true;
    QTest::newRow("no delimiter, back") << QByteArray("AB") << 1 << QByteArray("AB") << QByteArray() << true;
    QTest::newRow("nothing, front") << QByteArray() << 0 << QByteArray() << QByteArray() << true;
    QTest::newRow("nothing, back") << QByteArray() << 1 << QByteArray() << QByteArray() << true;
}

void ByteReaderTest::getUntil()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, direction);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, rest);
    QFETCH(bool, overflowed);

    ByteReader reader(bytes, 0);
    reader.setDirection(direction);
    QCOMPARE(reader.getUntil(';'), result);
    QCOMPARE(reader.overflowed(), overflowed);
    QCOMPARE(reader.getRemaining(), rest);
}

void ByteReaderTest::getRemaining()
{
    ByteReader reader(sixBytes, 0);
    reader.getByte();
    reader.setDirection(1);
    reader.getByte();
    // getRemaining takes everything between the two ends in stored order, whatever the direction;
    // here that is what is left after one getByte at each end.
    QCOMPARE(reader.getRemaining().toHex(' '), QByteArray("02 03 04 05"));
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.overflowed());
    // A second call finds nothing and still does not set overflow.
    QCOMPARE(reader.getRemaining(), QByteArray());
}

void ByteReaderTest::getBytesRawRefersToReadersStorage()
{
    ByteReader reader(sixBytes, 0);
    reader.skip(1);
    // peekPointer(3) points at the first of the next three bytes, offset 1 after the skip, without
    // consuming them.
    const char *from = reader.peekPointer(3);
    const QByteArray raw = reader.getBytesRaw(3);
    // getBytesRaw gives an array over that same memory, not over a copy.
    QCOMPARE(raw.constData(), from);
    QCOMPARE(raw.toHex(' '), QByteArray("02 03 04"));

    reader.setDirection(1);
    const char *fromBack = reader.peekPointer(2);
    // After the skip and three bytes taken, two remain at offsets 4 and 5; from the back
    // peekPointer(2) points at offset 4, three past the front pointer.
    QCOMPARE(fromBack, from + 3);
    const QByteArray rawBack = reader.getBytesRaw(2);
    QCOMPARE(rawBack.constData(), fromBack);
    QCOMPARE(rawBack.toHex(' '), QByteArray("05 06"));
}

void ByteReaderTest::readerKeepsItsOwnCopy()
{
    // The caller's bytes are raw data over a buffer that changes after the reader was made.
    std::vector<char> buffer{'\x01', '\x02', '\x03', '\x04'};
    // fromRawData wraps the vector's memory without copying, so changes to the buffer show through
    // source.
    QByteArray source = QByteArray::fromRawData(buffer.data(), int(buffer.size()));
    ByteReader reader(source, 0);
    // The buffer is overwritten and source cleared before any read, so the reads see the original
    // bytes only if the reader copied them at construction.
    std::fill(buffer.begin(), buffer.end(), '\xEE');
    source.clear();

    QCOMPARE(reader.getBytesRaw(2).toHex(' '), QByteArray("01 02"));
    // The last two bytes read big-endian (order 0) as 0x0304.
    QCOMPARE(reader.getUInt16(), quint16(0x0304));
}

void ByteReaderTest::peekByte_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("byte");

    // Over 01 02 03 04 05 06, after `consumed` bytes were read from the same end.
    QTest::newRow("first, front") << 0 << 0 << 1 << 0x01;
    QTest::newRow("third, front") << 0 << 0 << 3 << 0x03;
    // Two bytes consumed from the front leave 03 04 05 06, so position 1 is 03 and position 4 is
    // 06.
    QTest::newRow("first after a read, front") << 0 << 2 << 1 << 0x03;
    QTest::newRow("last remaining, front") << 0 << 2 << 4 << 0x06;
    // Only four bytes remain, so position 5 gives 0.
    QTest::newRow("past the remaining, front") << 0 << 2 << 5 << 0x00;
    // From the back, position 1 is the last byte and position 3 is 04.
    QTest::newRow("first, back") << 1 << 0 << 1 << 0x06;
    QTest::newRow("third, back") << 1 << 0 << 3 << 0x04;
    QTest::newRow("first after a read, back") << 1 << 2 << 1 << 0x04;
    QTest::newRow("past the remaining, back") << 1 << 2 << 5 << 0x00;
    // Positions count from 1, so position 0 gives 0 at either end.
    QTest::newRow("position 0") << 0 << 0 << 0 << 0x00;
    QTest::newRow("position 0, back") << 1 << 0 << 0 << 0x00;
    // Skipping 7 of 6 bytes overflows, after which every peek gives 0.
    QTest::newRow("after an overflow") << 0 << 7 << 1 << 0x00;
}

void ByteReaderTest::peekByte()
{
    QFETCH(int, direction);
    QFETCH(int, consumed);
    QFETCH(int, position);
    QFETCH(int, byte);

    ByteReader reader(sixBytes, 0);
    reader.setDirection(direction);
    reader.skip(consumed);
    QCOMPARE(int(reader.peekByte(position)), byte);
    // Peeking consumes nothing: the next byte read is the first one peeked at.
    const int first = reader.peekByte(1);
    QCOMPARE(int(reader.getByte()), first);
}

void ByteReaderTest::peekPointer_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("offset");

    // Offsets into 01 02 03 04 05 06; -1 stands for no pointer.
    QTest::newRow("front") << 0 << 0 << 2 << 0;
    QTest::newRow("front after a read") << 0 << 1 << 2 << 1;
    // From the back the two bytes are at offsets 4 and 5, and the pointer is at the first of them,
    // 4.
    QTest::newRow("back") << 1 << 0 << 2 << 4;
    QTest::newRow("back after a read") << 1 << 1 << 2 << 3;
    // With one byte consumed from the back, five remain at offsets 0 to 4, so asking for all of
    // them points at 0.
    QTest::newRow("all that remains") << 1 << 1 << 5 << 0;
    // A count of 0 at the end gives the one-past-the-end pointer, not null.
    QTest::newRow("nothing, at the end") << 0 << 6 << 0 << 6;
    QTest::newRow("more than remains") << 0 << 1 << 6 << -1;
    QTest::newRow("more than remains, back") << 1 << 1 << 6 << -1;
    // Once the reader has overflowed, even a count of 0 gives null.
    QTest::newRow("after an overflow") << 0 << 7 << 0 << -1;
}

void ByteReaderTest::peekPointer()
{
    QFETCH(int, direction);
    QFETCH(int, consumed);
    QFETCH(int, count);
    QFETCH(int, offset);

    ByteReader reader(sixBytes, 0);
    // peekPointer(6) on a fresh reader gives the start of its storage, and every offset is
    // measured from it.
    const char *start = reader.peekPointer(6);
    QVERIFY(start);
    QCOMPARE(QByteArray(start, 6), sixBytes);

    reader.setDirection(direction);
    reader.skip(consumed);
    const char *pointer = reader.peekPointer(count);
    if (offset < 0)
        QCOMPARE(pointer, static_cast<const char *>(nullptr));
    else
        QCOMPARE(pointer, start + offset);
}

QTEST_GUILESS_MAIN(ByteReaderTest)
#include "tst_bytereader.moc"
