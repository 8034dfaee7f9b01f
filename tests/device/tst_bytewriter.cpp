/*
 * Tests a writer that puts numbers and byte runs into a caller's QByteArray or into an array of
 * its own, in big- or little-endian order, either growing the array or keeping its size fixed.
 * Each test constructs a ByteWriter with an order and a growable flag, writes to it, and checks
 * the resulting bytes or the position, atEnd and overflowed state. The position counts every byte
 * asked for, written or dropped, so the tests compare it with the array size to tell what was
 * lost. The helpers sizeOf and perform let a data row name a write and know its size.
 */
#include "ByteWriter.h"

#include <QtTest>

Q_DECLARE_METATYPE(QList<int>)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The writes a row can ask for, each of a value whose bytes are easy to recognise.
int sizeOf(const QString &write)
{
    if (write == "putUInt16") return 2;
    if (write == "putUInt32") return 4;
    if (write == "putUInt64") return 8;
    if (write == "putBytes") return 3;
    // Any other name, putByte in the rows here, writes one byte.
    return 1;
}

void perform(ByteWriter &writer, const QString &write)
{
    // With order 0, the bytes of each value are a prefix of 11 22 33 44 55 66 77 88, so a test can
    // predict any written value from its size alone.
    if (write == "putByte") writer.putByte(0x11);
    else if (write == "putUInt16") writer.putUInt16(0x1122);
    else if (write == "putUInt32") writer.putUInt32(0x11223344);
    else if (write == "putUInt64") writer.putUInt64(0x1122334455667788ULL);
    else writer.putBytes(hex("11 22 33"));
}

} // namespace

class ByteWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void numbersInByteOrder_data();
    void numbersInByteOrder();
    void fixedWriterWritesWholeValueOrNothing_data();
    void fixedWriterWritesWholeValueOrNothing();
    void fixedWriterKeepsFirstBytesOfLongRun();
    void droppedWriteStillMovesCursor();
    void growableWriterGrowsByWhatEachWriteNeeds();
    void writesStayOutOfSharedCopies();
    void writerOfItsOwn();
    void putBytesTerminated_data();
    void putBytesTerminated();
    void allocate_data();
    void allocate();
};

void ByteWriterTest::numbersInByteOrder_data()
{
    QTest::addColumn<QList<int>>("orders");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("16-bit big-endian") << QList<int>{0} << 2 << quint64(0x1234) << hex("12 34");
    QTest::newRow("16-bit little-endian") << QList<int>{1} << 2 << quint64(0x1234) << hex("34 12");
    QTest::newRow("32-bit big-endian") << QList<int>{0} << 4 << quint64(0x01020304) << hex("01 02 03 04");
    QTest::newRow("32-bit little-endian") << QList<int>{1} << 4 << quint64(0x01020304) << hex("04 03 02 01");
    QTest::newRow("64-bit big-endian")
        << QList<int>{0} << 8 << quint64(0x0102030405060708ULL) << hex("01 02 03 04 05 06 07 08");
    QTest::newRow("64-bit little-endian")
        << QList<int>{1} << 8 << quint64(0x0102030405060708ULL) << hex("08 07 06 05 04 03 02 01");
    // Order 5 given to the constructor writes like order 1.
    QTest::newRow("order 5 at construction is little-endian") << QList<int>{5} << 2 << quint64(0x1234) << hex("34 12");
    // Passed to setByteOrder, 5 and -1 leave the current order in place.
    QTest::newRow("order 5 keeps big-endian") << QList<int>{0, 5} << 2 << quint64(0x1234) << hex("12 34");
    QTest::newRow("order -1 keeps big-endian") << QList<int>{0, -1} << 4 << quint64(0x01020304) << hex("01 02 03 04");
    QTest::newRow("order 5 keeps little-endian") << QList<int>{0, 1, 5} << 2 << quint64(0x1234) << hex("34 12");
    QTest::newRow("back to big-endian") << QList<int>{1, 0} << 2 << quint64(0x1234) << hex("12 34");
}

void ByteWriterTest::numbersInByteOrder()
{
    QFETCH(QList<int>, orders);
    QFETCH(int, size);
    QFETCH(quint64, value);
    QFETCH(QByteArray, bytes);

    QByteArray array;
    {
        ByteWriter writer(&array, orders.first(), true);
        for (int i = 1; i < orders.size(); ++i)
            writer.setByteOrder(orders.at(i));
        if (size == 2) writer.putUInt16(quint16(value));
        else if (size == 4) writer.putUInt32(quint32(value));
        else writer.putUInt64(value);
        // A growable writer over an empty array ends exactly at the last byte it wrote, without
        // overflow.
        QCOMPARE(writer.position(), size);
        QVERIFY(writer.atEnd());
        QVERIFY(!writer.overflowed());
    }
    // Exactly the value's bytes: the array grows by what the write needs, no more.
    QCOMPARE(array.toHex(' '), bytes.toHex(' '));
}

void ByteWriterTest::fixedWriterWritesWholeValueOrNothing_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("room");

    for (const char *write : {"putByte", "putUInt16", "putUInt32", "putUInt64", "putBytes"}) {
        const int size = sizeOf(write);
        // The rows give each write one byte more room than it needs, exactly its size, and one
        // byte less.
        QTest::addRow("%s with room to spare", write) << QString(write) << size + 1;
        QTest::addRow("%s filling the room", write) << QString(write) << size;
        QTest::addRow("%s one byte short", write) << QString(write) << size - 1;
    }
}

void ByteWriterTest::fixedWriterWritesWholeValueOrNothing()
{
    QFETCH(QString, write);
    QFETCH(int, room);

    // Two bytes written already, then `room` bytes left in an array that starts filled with EE.
    QByteArray array(2 + room, '\xEE');
    ByteWriter writer(&array, 0, false);
    // 0xA0A1 fills the first two bytes, so the write under test starts at offset 2.
    writer.putUInt16(0xA0A1);
    perform(writer, write);

    const int size = sizeOf(write);
    const bool fits = size <= room;
    QByteArray expected = hex("A0 A1");
    if (fits)
        expected += hex("11 22 33 44 55 66 77 88").left(size);
    expected += QByteArray(array.size() - expected.size(), '\xEE');

    QCOMPARE(array.size(), 2 + room);
    QCOMPARE(array.toHex(' '), expected.toHex(' '));
    // The position moves by the full size even when the write is dropped.
    QCOMPARE(writer.position(), 2 + size);
    // atEnd holds once the cursor reaches or passes the array's end, so a write that exactly fills
    // the room counts too.
    QCOMPARE(writer.atEnd(), size >= room);
    QCOMPARE(writer.overflowed(), !fits);
}

void ByteWriterTest::fixedWriterKeepsFirstBytesOfLongRun()
{
    QByteArray buffer(1024, '\0');
    {
        // 1030 bytes of i mod 256 go into a fixed 1024-byte buffer, so the last six are dropped.
        ByteWriter writer(&buffer, 1, false);
        for (int i = 0; i < 1030; ++i)
            writer.putByte(quint8(i));
        QVERIFY(writer.atEnd());
        QVERIFY(writer.overflowed());
        QCOMPARE(writer.position(), 1030);
    }
    // The fixed array never grows, and each of its bytes keeps the value first written to it.
    QCOMPARE(buffer.size(), 1024);
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(quint8(buffer.at(i)), quint8(i));
}

void ByteWriterTest::droppedWriteStillMovesCursor()
{
    // Three bytes left: the 32-bit value is dropped and moves the cursor past the end, so the
    // byte behind it is dropped too, although it would have fitted at the old cursor.
    QByteArray array(4, '\xEE');
    ByteWriter writer(&array, 1, false);
    writer.putByte(0xAA);
    writer.putUInt32(0x01020304);
    QCOMPARE(writer.position(), 5);
    writer.putByte(0xBB);
    QCOMPARE(writer.position(), 6);
    QVERIFY(writer.overflowed());
    // Only 0xAA, written before the overflow, reached the array.
    QCOMPARE(array.toHex(' '), QByteArray("aa ee ee ee"));
}

void ByteWriterTest::growableWriterGrowsByWhatEachWriteNeeds()
{
    // Writing starts at the first byte of the caller's array, over what it held.
    QByteArray array("ABCDEF");
    {
        // 0x3132 in big-endian order overwrites AB with the characters 1 and 2.
        ByteWriter writer(&array, 0, true);
        writer.putUInt16(0x3132);
        QCOMPARE(array, QByteArray("12CDEF"));
        writer.putBytes("345");
        QCOMPARE(array, QByteArray("12345F"));
        // Only one byte remains after 12345, so the array grows by two to hold 678.
        writer.putBytes("678");
        QCOMPARE(array, QByteArray("12345678"));
        // At the end of the array, growth adds exactly the one byte needed.
        writer.putByte('9');
        QCOMPARE(array, QByteArray("123456789"));
        QVERIFY(writer.atEnd());
        QVERIFY(!writer.overflowed());
        QCOMPARE(writer.position(), 9);
    }
    // The caller's array keeps everything once the writer is gone.
    QCOMPARE(array, QByteArray("123456789"));
}

void ByteWriterTest::writesStayOutOfSharedCopies()
{
    QByteArray array(4, '\0');
    const QByteArray copyBefore = array;
    ByteWriter writer(&array, 0, true);
    // Both copies share data with array, one from before the writer exists and one from after, and
    // the test expects neither to see the writes.
    const QByteArray copyDuring = array;
    writer.putUInt32(0x01020304);
    writer.putByte(0x05);

    QCOMPARE(array.toHex(' '), QByteArray("01 02 03 04 05"));
    QCOMPARE(copyBefore, QByteArray(4, '\0'));
    QCOMPARE(copyDuring, QByteArray(4, '\0'));
}

void ByteWriterTest::writerOfItsOwn()
{
    // A writer of its own starts empty, so it is at its end before any write.
    ByteWriter growable(0, true);
    QVERIFY(growable.atEnd());
    growable.putUInt16(0x1234);
    // Two bytes plus a terminator of 0 after the two-byte number bring the position to 5.
    growable.putBytesTerminated("ab", 0);
    QCOMPARE(growable.position(), 5);
    QVERIFY(growable.atEnd());
    QVERIFY(!growable.overflowed());

    // A fixed writer of its own has no room at all.
    ByteWriter fixed(1, false);
    fixed.putByte(1);
    QCOMPARE(fixed.position(), 1);
    QVERIFY(fixed.overflowed());
}

void ByteWriterTest::putBytesTerminated_data()
{
    QTest::addColumn<bool>("growable");
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    // Bytes and terminator are separate writes: in a fixed array either may be dropped, and the
    // bytes land only if they fit whole.
    QTest::newRow("fixed, room to spare") << false << QByteArray("....") << QByteArray("ab") << QByteArray("ab;.");
    QTest::newRow("fixed, terminator fills the room") << false << QByteArray("...") << QByteArray("ab") << QByteArray("ab;");
    QTest::newRow("fixed, bytes fill the room") << false << QByteArray("..") << QByteArray("ab") << QByteArray("ab");
    // Two bytes with one byte of room are dropped whole, leaving the dot.
    QTest::newRow("fixed, bytes do not fit") << false << QByteArray(".") << QByteArray("ab") << QByteArray(".");
    // Empty bytes still leave the terminator, which fits in the one byte.
    QTest::newRow("fixed, nothing but the terminator") << false << QByteArray(".") << QByteArray() << QByteArray(";");
    QTest::newRow("fixed, empty array") << false << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("growable, empty array") << true << QByteArray() << QByteArray("ab") << QByteArray("ab;");
    QTest::newRow("growable, bytes fill the array") << true << QByteArray("..") << QByteArray("ab") << QByteArray("ab;");
    QTest::newRow("growable, room to spare") << true << QByteArray("....") << QByteArray("ab") << QByteArray("ab;.");
}

void ByteWriterTest::putBytesTerminated()
{
    QFETCH(bool, growable);
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);

    QByteArray array = initial;
    ByteWriter writer(&array, 0, growable);
    writer.putBytesTerminated(bytes, ';');

    QCOMPARE(array, expected);
    // The position always counts the bytes and the terminator, written or not.
    QCOMPARE(writer.position(), bytes.size() + 1);
    // Overflow is set exactly when the position passes what the array came to hold.
    QCOMPARE(writer.overflowed(), writer.position() > expected.size());
}

void ByteWriterTest::allocate_data()
{
    QTest::addColumn<bool>("growable");
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<int>("before");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<QByteArray>("allocated");
    QTest::addColumn<int>("after");
    QTest::addColumn<QByteArray>("final");

    // `before` bytes AA are written before allocate, `after` bytes BB behind it.
    QTest::newRow("grows an empty array")
        << true << QByteArray() << 0 << 4u << hex("00 00 00 00") << 6 << hex("BB BB BB BB");
    // The array grows to the cursor plus the count, 2 + 3 = 5, with the new bytes zero; the three
    // BB then fill offsets 2 to 4.
    QTest::newRow("counts from the cursor")
        << true << QByteArray() << 2 << 3u << hex("AA AA 00 00 00") << 3 << hex("AA AA BB BB BB");
    // Six bytes already cover cursor 1 plus count 2, so the array is left as it is and later bytes
    // overwrite it up to its end.
    QTest::newRow("room already there")
        << true << hex("01 02 03 04 05 06") << 1 << 2u << hex("AA 02 03 04 05 06") << 6 << hex("AA BB BB BB BB BB");
    // A count of 0 changes no size but still turns growth off, so the BB is dropped.
    QTest::newRow("allocate 0 stops growth")
        << true << hex("01") << 1 << 0u << hex("AA") << 1 << hex("AA");
    // The fixed writer's cursor is at 2 past an empty array, yet allocate grows it to 2 + 2 = 4
    // zero bytes; the third BB, at offset 4, is dropped.
    QTest::newRow("fixed writer past its end")
        << false << QByteArray() << 2 << 2u << hex("00 00 00 00") << 3 << hex("00 00 BB BB");
    // Counts that no array can hold are refused: the array stays as it was.
    QTest::newRow("count 2^32 - 1 refused")
        << true << hex("01 02 03 04") << 0 << 0xFFFFFFFFu << hex("01 02 03 04") << 5 << hex("BB BB BB BB");
    // 2 + 0x7FFFFFFF exceeds the largest int, so the count is refused like 2^32 - 1.
    QTest::newRow("cursor 2 plus count 2^31 - 1 refused")
        << true << hex("01 02 03 04") << 2 << 0x7FFFFFFFu << hex("AA AA 03 04") << 2 << hex("AA AA BB BB");
}

void ByteWriterTest::allocate()
{
    QFETCH(bool, growable);
    QFETCH(QByteArray, initial);
    QFETCH(int, before);
    QFETCH(quint32, count);
    QFETCH(QByteArray, allocated);
    QFETCH(int, after);
    QFETCH(QByteArray, final);

    QByteArray array = initial;
    ByteWriter writer(&array, 0, growable);
    for (int i = 0; i < before; ++i)
        writer.putByte(0xAA);
    writer.allocate(count);
    // allocate does not move the cursor.
    QCOMPARE(writer.position(), before);
    QCOMPARE(array.toHex(' '), allocated.toHex(' '));

    // Growth is off now: whatever does not fit is dropped.
    for (int i = 0; i < after; ++i)
        writer.putByte(0xBB);
    QCOMPARE(array.toHex(' '), final.toHex(' '));
    QCOMPARE(writer.position(), before + after);
    QCOMPARE(writer.overflowed(), before + after > final.size());
}

QTEST_GUILESS_MAIN(ByteWriterTest)
#include "tst_bytewriter.moc"
