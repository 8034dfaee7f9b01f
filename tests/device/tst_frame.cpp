/*
 * Tests building request frames, parsing reply frames out of input reports, judging status replies
 * and computing frame checksums. A request is 02, a length byte, the code low byte first, the
 * payload, a checksum byte when the payload is not empty, and 03. A reply sits in a 65-byte report
 * after a leading byte. It is found at the first 02 and read as length, code, the byte 0x41, data,
 * a checksum when there is data, and 03. Rows that receive fewer bytes than the frame keep the
 * rest in memory behind them, so a parse that looked past the received size would succeed.
 */
#include "Frame.h"
#include "RemoteProtocol.h"

#include <QtTest>

#include <vector>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A received input report: the given bytes, then zeros up to the report size.
QByteArray report(const char *text)
{
    QByteArray bytes = hex(text);
    // Seven given bytes, for example, get 58 zero bytes after them.
    bytes.append(QByteArray(65 - bytes.size(), '\0'));
    return bytes;
}

} // namespace

class FrameTest : public QObject
{
    Q_OBJECT

private slots:
    void buildsRequestFrame_data();
    void buildsRequestFrame();
    void lengthByteKeepsLowEightBits();
    void parsesReply_data();
    void parsesReply();
    void refusesReplyRunningPastReceivedBytes_data();
    void refusesReplyRunningPastReceivedBytes();
    void judgesStatusReply_data();
    void judgesStatusReply();
    void checksum_data();
    void checksum();
};

void FrameTest::buildsRequestFrame_data()
{
    QTest::addColumn<quint16>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");

    // Payload 00 sums to 0, so its checksum is 00; payload 01 in the next row gives FF.
    QTest::newRow("identify") << quint16(0x02) << hex("00") << hex("02 01 02 00 00 00 03");
    QTest::newRow("memory access on") << quint16(0x1E) << hex("01") << hex("02 01 1E 00 01 FF 03");
    QTest::newRow("memory access off") << quint16(0x1E) << hex("00") << hex("02 01 1E 00 00 00 03");
    // The payload sums to 0x22 + 0xF0 + 0x33 = 325, which is 69 mod 256, so the checksum is 256 -
    // 69 = 187 = 0xBB.
    QTest::newRow("read 51 bytes of space 0x22 at 0xF00000")
        << quint16(0x12) << hex("22 00 00 F0 00 33") << hex("02 06 12 00 22 00 00 F0 00 33 BB 03");
    QTest::newRow("read 8 bytes of space 0x25 at 0x200000")
        << quint16(0x12) << hex("25 00 00 20 00 08") << hex("02 06 12 00 25 00 00 20 00 08 B3 03");
    QTest::newRow("LED on")
        << quint16(0x51) << hex("05 00 38 0E 00 94 6E 00 03 0E 00 8B 6E 00 00 00")
        << hex("02 10 51 00 05 00 38 0E 00 94 6E 00 03 0E 00 8B 6E 00 00 00 A9 03");
    QTest::newRow("empty payload has no checksum byte") << quint16(0x1E) << QByteArray() << hex("02 00 1E 00 03");
    // Code 0x1234 goes out as 34 12.
    QTest::newRow("code low byte first") << quint16(0x1234) << hex("AB") << hex("02 01 34 12 AB 55 03");

    // The largest frame the system sends: a write of 51 bytes, 63 bytes in all.
    const QByteArray writeHeader = hex("22 00 00 F0 00 33");
    const QByteArray chunk(51, '\x01');
    // 51 bytes of 01 bring the payload sum to 325 + 51 = 376, 120 mod 256, so the checksum is 256
    // - 120 = 0x88; 57 payload bytes plus 6 make 63.
    QTest::newRow("write 51 bytes, the largest frame")
        << quint16(0x11) << (writeHeader + chunk) << (hex("02 39 11 00") + writeHeader + chunk + hex("88 03"));
}

void FrameTest::buildsRequestFrame()
{
    QFETCH(quint16, code);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);

    const Command command{code, payload};
    // The output array starts with other contents, and the expected frame must replace them
    // entirely.
    QByteArray built("left over from before");
    BuildFrame(command, built);

    QCOMPARE(built.toHex(' '), frame.toHex(' '));
    // A frame is 5 bytes around the payload, plus a checksum byte when the payload is not empty.
    QCOMPARE(built.size(), payload.isEmpty() ? 5 : payload.size() + 6);
    QVERIFY(built.size() <= RemoteProtocol::MaxFrameSize);
}

void FrameTest::lengthByteKeepsLowEightBits()
{
    // 256 bytes of 0x01: the length byte wraps to 0, but the payload is not empty, so its
    // checksum (0x00) is still there.
    const QByteArray payload(256, '\x01');
    QByteArray built;
    BuildFrame(Command{0x11, payload}, built);

    QCOMPARE(built.size(), 262);
    QCOMPARE(built.left(4).toHex(' '), QByteArray("02 00 11 00"));
    QCOMPARE(built.mid(4, 256), payload);
    QCOMPARE(built.right(2).toHex(' '), QByteArray("00 03"));
}

void FrameTest::parsesReply_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<quint16>("code");
    QTest::addColumn<QByteArray>("data");

    const QByteArray flagBlockEcho = hex("25 00 00 20 00 08 01 00 00 00 00 00 00 00");
    // 14 data bytes (0x0E) follow the 0x41; 0x25 + 0x20 + 0x08 + 0x01 = 78, so the checksum is 256
    // - 78 = 0xB2.
    QTest::newRow("flag block read")
        << report("00 02 0E 12 00 41 25 00 00 20 00 08 01 00 00 00 00 00 00 00 B2 03")
        << true << quint16(0x0012) << flagBlockEcho;
    // Without data there is no checksum byte: 03 follows the 0x41 directly.
    QTest::newRow("reply without data") << report("00 02 00 1E 00 41 03") << true << quint16(0x001E) << QByteArray();
    QTest::newRow("code read little-endian") << report("00 02 00 34 12 41 03") << true << quint16(0x1234) << QByteArray();
    // The leading zeros before 02 are passed over; the one data byte 07 has checksum 256 - 7 =
    // 0xF9.
    QTest::newRow("frame further into the report")
        << report("00 00 00 02 01 02 00 41 07 F9 03") << true << quint16(0x0002) << hex("07");
    // 1 leading byte, 5 header bytes, 57 data bytes, the checksum and 03 make exactly 65; 256 - 57
    // = 0xC7.
    QByteArray largest = hex("00 02 39 12 00 41") + QByteArray(57, '\x01');
    largest += hex("C7 03");
    QTest::newRow("57 data bytes fill the report") << largest << true << quint16(0x0012) << QByteArray(57, '\x01');

    // The record starts as code 0xBEEF with data "stale"; see parsesReply.
    QTest::newRow("checksum changed")
        << report("00 02 0E 12 00 41 25 00 00 20 00 08 01 00 00 00 00 00 00 00 B3 03")
        << false << quint16(0x0012) << flagBlockEcho;
    // Without a 02 the code keeps 0xBEEF, but the data is still cleared.
    QTest::newRow("no byte 0x02") << QByteArray(65, '\0') << false << quint16(0xBEEF) << QByteArray();
    // The code is taken before the 0x41 check fails, and no data is taken.
    QTest::newRow("no 0x41 behind the code") << report("00 02 01 12 00 40 07 F9 03") << false << quint16(0x0012) << QByteArray();
    // Code and data are stored even though the end byte then fails the parse.
    QTest::newRow("end byte wrong") << report("00 02 01 12 00 41 07 F9 04") << false << quint16(0x0012) << hex("07");
    QTest::newRow("end byte wrong without data") << report("00 02 00 1E 00 41 04") << false << quint16(0x001E) << QByteArray();
    // The report id byte is searched too; only the first 0x02 is tried.
    QTest::newRow("stray 0x02 before the frame")
        << report("02 00 02 00 1E 00 41 03") << false << quint16(0x0002) << QByteArray();
    // The 02 at index 1 reads length 00 and code 02 00, then finds 1E where 0x41 belongs; the good
    // frame at index 3 is never tried.
    QTest::newRow("stray 0x02 in front of a good frame")
        << report("00 02 00 02 00 1E 00 41 03") << false << quint16(0x0002) << QByteArray();
}

void FrameTest::parsesReply()
{
    QFETCH(QByteArray, report);
    QFETCH(bool, parsed);
    QFETCH(quint16, code);
    QFETCH(QByteArray, data);

    Command command{0xBEEF, QByteArray("stale")};
    QCOMPARE(ParseFrame(report, command), parsed);
    QCOMPARE(command.code, code);
    QCOMPARE(command.data.toHex(' '), data.toHex(' '));
}

// Each row is a whole frame of which only the first `received` bytes arrived. The rest sits in
// memory right behind them and would make the frame good, so a parser that reads past the
// received bytes succeeds where it must fail.
void FrameTest::refusesReplyRunningPastReceivedBytes_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("received");
    QTest::addColumn<quint16>("code");

    const QByteArray oneByte = hex("00 02 01 12 00 41 07 F9 03");
    QTest::newRow("end byte missing") << oneByte << 8 << quint16(0x0012);
    QTest::newRow("checksum missing") << oneByte << 7 << quint16(0x0012);
    QTest::newRow("data missing") << oneByte << 6 << quint16(0x0012);
    QTest::newRow("0x41 missing") << oneByte << 5 << quint16(0x0012);
    // With four bytes received the code's high byte is missing, so the code stays 0xBEEF; from
    // five bytes on the code is taken.
    QTest::newRow("code high byte missing") << oneByte << 4 << quint16(0xBEEF);
    QTest::newRow("only the start byte") << oneByte << 2 << quint16(0xBEEF);
    QTest::newRow("end byte missing without data") << hex("00 02 00 1E 00 41 03") << 6 << quint16(0x001E);

    // A full 65-byte report whose length byte asks for 58 data bytes: one more than fits.
    QByteArray tooLong = hex("00 02 3A 12 00 41") + QByteArray(58, '\x01');
    // C6 is 256 - 58; the frame needs 66 bytes, one more than the report holds.
    tooLong += hex("C6 03");
    QTest::newRow("length byte 58 in a 65-byte report") << tooLong << 65 << quint16(0x0012);
}

void FrameTest::refusesReplyRunningPastReceivedBytes()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, received);
    QFETCH(quint16, code);

    std::vector<char> memory(frame.cbegin(), frame.cend());
    // The report covers only the first `received` bytes of memory that holds the whole frame.
    const QByteArray report = QByteArray::fromRawData(memory.data(), received);
    Command command{0xBEEF, QByteArray("stale")};

    QVERIFY(!ParseFrame(report, command));
    QCOMPARE(command.code, code);
    // Every row expects the data cleared, even when some data bytes arrived.
    QVERIFY(command.data.isEmpty());

    // The whole frame, received, does parse: the rows fail only for what is missing.
    Command whole;
    QVERIFY(ParseFrame(frame, whole));
}

void FrameTest::judgesStatusReply_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("received");
    QTest::addColumn<bool>("wellFormed");

    // A status reply is a 02 followed by any six bytes and then 03, eight bytes in all.
    QTest::newRow("any six bytes between 02 and 03") << report("00 02 11 22 33 44 55 66 03") << 65 << true;
    QTest::newRow("all zero") << QByteArray(65, '\0') << 65 << false;
    QTest::newRow("seventh byte not 0x03") << report("00 02 11 22 33 44 55 66 04") << 65 << false;
    QTest::newRow("0x03 one byte early") << report("00 02 11 22 33 44 55 03 00") << 65 << false;
    // The first 02, at index 0, is the one judged; its eighth byte is 55, not 03.
    QTest::newRow("first 0x02 decides") << report("02 00 02 11 22 33 44 55 03 03") << 65 << false;
    QTest::newRow("exactly eight bytes from the 0x02") << hex("00 02 11 22 33 44 55 66 03") << 9 << true;
    // With eight bytes received, the 03 at index 8 lies just past the report.
    QTest::newRow("end byte past the received bytes") << hex("00 02 11 22 33 44 55 66 03") << 8 << false;
    QTest::newRow("0x02 at the last received byte") << hex("00 00 02 00 00 00 00 00 00 03") << 3 << false;
}

void FrameTest::judgesStatusReply()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, received);
    QFETCH(bool, wellFormed);

    std::vector<char> memory(frame.cbegin(), frame.cend());
    QCOMPARE(ParseStatusReply(QByteArray::fromRawData(memory.data(), received)), wellFormed);
}

void FrameTest::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("checksum");

    QTest::newRow("no bytes") << QByteArray() << 0x00;
    QTest::newRow("single zero") << hex("00") << 0x00;
    QTest::newRow("single one") << hex("01") << 0xFF;
    QTest::newRow("read request payload") << hex("22 00 00 F0 00 33") << 0xBB;
    // 256 bytes of 01 sum to 256, which is 0 mod 256, so the checksum is 0.
    QTest::newRow("sum of exactly 256") << QByteArray(256, '\x01') << 0x00;
}

void FrameTest::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, checksum);

    QCOMPARE(int(FrameChecksum(bytes.constData(), bytes.size())), checksum);
    // Adding the checksum to the byte sum must give a multiple of 256: for the single byte 01,
    // 0xFF + 1 = 256.
    int total = checksum;
    for (char byte : bytes)
        total += quint8(byte);
    QCOMPARE(total % 256, 0);
}

QTEST_GUILESS_MAIN(FrameTest)
#include "tst_frame.moc"
