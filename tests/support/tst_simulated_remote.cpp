// The simulated remote control answers byte for byte, and fails where it is told to.
#include "IdentificationFrames.h"
#include "SimulatedHidSystem.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

// Lets ReplyFault be a QTest column type, which spoilsReplies_data and QFETCH in spoilsReplies
// need.
Q_DECLARE_METATYPE(ReplyFault)

namespace {

using IdentificationFrames::AccessOff;
using IdentificationFrames::AccessOn;
using IdentificationFrames::Identify;
const QByteArray ReadFlags = IdentificationFrames::FlagRead;
const QByteArray Status = QByteArray(1, SimFrame::StatusRequest);

// Talks to a simulated interface through the HID system, as the stand-in does.
class Host {
public:
    // Each Host is a separate open handle on the path and keeps it for its whole life;
    // everyOpenHandleGetsEveryReply and noticesInterleavedExchanges rely on two Hosts being two
    // handles.
    Host(SimulatedHidSystem &system, const QString &path) : connection(system.open(path)) {}
    bool write(const QByteArray &frame)
    {
        // The whole report that SimFrame::report builds is written, including the leading report
        // id that read strips again.
        const QByteArray report = SimFrame::report(frame);
        return connection->writeReport(reinterpret_cast<const unsigned char *>(report.constData()), report.size());
    }
    // The reply frame behind the report id (all 64 bytes), or empty when none came.
    QByteArray read(int timeLimitMs = 0)
    {
        unsigned char report[SimFrame::ReportSize];
        // A time limit of 0 reads without waiting. Anything other than a full report, whether
        // short, failed or timed out, becomes an empty result.
        const int n = connection->readReport(report, sizeof report, timeLimitMs);
        return n == SimFrame::ReportSize ? QByteArray(reinterpret_cast<const char *>(report) + 1, n - 1) : QByteArray();
    }
    // The read uses the default limit of 0, so a reply counts only if the remote has already
    // queued it by the time writeReport returns.
    QByteArray exchange(const QByteArray &frame)
    {
        return write(frame) ? read() : QByteArray();
    }
    std::unique_ptr<HidConnection> connection;
};

// The form in which a frame comes back from Host::read: padded to report length, with the report
// id dropped by mid(1). Expected replies are compared in this form.
QByteArray padded(const QByteArray &frame)
{
    return SimFrame::report(frame).mid(1);
}

// A fixed leading record followed by the kind word in little-endian order, as the remote puts it
// in its identify reply.
QByteArray identificationRecord(quint32 kindWord)
{
    return QByteArray::fromHex("524552303100010200000000") + SimFrame::le32(kindWord);
}

// The payload is echoed at the front of the reply, before the bytes read (see
// writesAndReadsItsMemory).
QByteArray readRequest(quint8 space, quint32 address, quint8 count)
{
    return SimFrame::request(0x12, SimFrame::memoryReadPayload(space, address, count));
}

} // namespace

class TestSimulatedRemote : public QObject {
    Q_OBJECT
private slots:
    void answersByteForByte_data();
    void answersByteForByte();
    void writesAndReadsItsMemory();
    void keepsOldContentFromAnAddressOn();
    void identifiesAsItIsTold();
    void spoilsReplies_data();
    void spoilsReplies();
    void faultScopeSkipsThenCounts();
    void lostReplyStillCarriesTheRequestOut();
    void recordsEachReadWithItsTimeLimit();
    void holdsTheWriterOfARequestUntilReleased();
    void everyOpenHandleGetsEveryReply();
    void noticesInterleavedExchanges();
    void pullsOutAfterReports();
    void otherDevicesTakeReportsAndNeverAnswer();
    void recordsWhatWasWritten();
};

void TestSimulatedRemote::answersByteForByte_data()
{
    QTest::addColumn<bool>("accessOn");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("identify") << false << Identify << SimFrame::reply(0x02, identificationRecord(0x2020));
    QTest::newRow("status request") << false << Status << QByteArray::fromHex("0201003412785603");
    QTest::newRow("memory access on") << false << AccessOn << QByteArray::fromHex("0200 1e00 41 03");
    QTest::newRow("LED on") << false << SimFrame::request(0x51, QByteArray::fromHex("0500380e00946e00030e008b6e000000"))
                            << QByteArray::fromHex("020051004103");
    QTest::newRow("read flag block") << true << ReadFlags
                                     << QByteArray::fromHex("020e12004125000020000801000000000000 00b203");
    QTest::newRow("read flag block, access off") << false << ReadFlags << QByteArray::fromHex("0200120 04e03");
    QTest::newRow("read past the image") << true << readRequest(0x22, 0xF003FC, 5)
                                         << QByteArray::fromHex("02001200 4e03");
    QTest::newRow("unknown code") << false << SimFrame::request(0x33, QByteArray(1, '\0'))
                                  << QByteArray::fromHex("020033004e03");
    // Built raw rather than through SimFrame::request, so that its checksum can be wrong.
    QTest::newRow("request with a wrong checksum") << false << QByteArray::fromHex("02011e0001fe03")
                                                   << QByteArray::fromHex("02001e004e03");
}

void TestSimulatedRemote::answersByteForByte()
{
    QFETCH(bool, accessOn);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    SimulatedHidSystem system;
    Host host(system, system.plugRemote().path());
    // Access is switched on first, and its acknowledgement is checked, so that a failing row shows
    // whether the setup or the request went wrong.
    if (accessOn)
        QCOMPARE(host.exchange(AccessOn), padded(SimFrame::reply(0x1E, {})));
    QCOMPARE(host.exchange(request), padded(reply));
}

void TestSimulatedRemote::writesAndReadsItsMemory()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // Byte i holds i * 7 truncated to a char, so neighbouring 51-byte slices differ and a
    // misplaced read shows.
    QByteArray image(1024, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7);
    remote.setImage(image);
    Host host(system, remote.path());
    host.exchange(AccessOn);

    // 0xF00033 lies 0x33 = 51 bytes past 0xF00000, so the reply carries image.mid(51, 51) after
    // the echoed payload.
    const QByteArray echo = SimFrame::memoryReadPayload(0x22, 0xF00033, 51);
    QCOMPARE(host.exchange(readRequest(0x22, 0xF00033, 51)), padded(SimFrame::reply(0x12, echo + image.mid(51, 51))));

    const QByteArray bytes = QByteArray::fromHex("deadbeef");
    // A write carries the same space/address/count header as a read, followed by the data.
    // 0xF003FC is offset 1020, so the write covers the image's last four bytes.
    const QByteArray write = SimFrame::request(0x11, SimFrame::memoryReadPayload(0x22, 0xF003FC, 4) + bytes);
    QCOMPARE(host.exchange(write), padded(SimFrame::reply(0x11, {})));
    QCOMPARE(remote.image().right(4), bytes);
    // Offset 1019 lies just before the write's address and must be unchanged.
    QCOMPARE(remote.memory(0x22, 0xF003FB, 1), image.mid(1019, 1));

    host.exchange(AccessOff);
    QVERIFY(!remote.memoryAccess());
    // With access off, the same write gets a refusal reply rather than silence.
    QCOMPARE(host.exchange(write), padded(SimFrame::reply(0x11, {}, SimFrame::Refuse)));
}

void TestSimulatedRemote::keepsOldContentFromAnAddressOn()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // The four-byte write at 0xF00000 is acknowledged, but only the two bytes below 0xF00002 take.
    // From there on the old content stays, as the expected 0011ffff shows.
    remote.keepOldContentFrom(0x22, 0xF00002);
    Host host(system, remote.path());
    host.exchange(AccessOn);
    const QByteArray bytes = QByteArray::fromHex("00112233");
    QCOMPARE(host.exchange(SimFrame::request(0x11, SimFrame::memoryReadPayload(0x22, 0xF00000, 4) + bytes)),
             padded(SimFrame::reply(0x11, {})));
    QCOMPARE(remote.memory(0x22, 0xF00000, 4), QByteArray::fromHex("0011ffff"));
}

void TestSimulatedRemote::identifiesAsItIsTold()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    Host host(system, remote.path());

    // The kind word and reply code shape the default record. setIdentificationRecord then replaces
    // the whole record, kind word included.
    remote.setKindWord(0x01002020);
    remote.setIdentifyReplyCode(0x0003);
    QCOMPARE(host.exchange(Identify), padded(SimFrame::reply(0x03, identificationRecord(0x01002020))));
    remote.setIdentificationRecord(QByteArray::fromHex("0102"));
    QCOMPARE(host.exchange(Identify), padded(SimFrame::reply(0x03, QByteArray::fromHex("0102"))));

    // The flag byte appears at offset 11 of the flag read's reply as Host::read returns it.
    remote.setFlagByte(0);
    host.exchange(AccessOn);
    QCOMPARE(host.exchange(ReadFlags).mid(11, 1), QByteArray(1, '\0'));
}

void TestSimulatedRemote::spoilsReplies_data()
{
    QTest::addColumn<ReplyFault>("fault");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // empty: no answer

    // The expected replies take their data bytes from this block starting at offset 6.
    const QByteArray flags = QByteArray::fromHex("250000200008010000000000000000");
    const QByteArray echo = SimFrame::memoryReadPayload(0x25, 0x200000, 8);
    QByteArray wrongChecksum = SimFrame::reply(0x12, echo + flags.mid(6, 8));
    // The good reply with its byte before the last XORed with 0x5A; that is the byte the
    // WrongChecksum fault spoils.
    wrongChecksum[wrongChecksum.size() - 2] = static_cast<char>(wrongChecksum.at(wrongChecksum.size() - 2) ^ 0x5A);

    QTest::newRow("no answer") << ReplyFault::NoAnswer << 0 << ReadFlags << QByteArray();
    QTest::newRow("wrong checksum") << ReplyFault::WrongChecksum << 0 << ReadFlags << wrongChecksum;
    QTest::newRow("stray 0x02 in front") << ReplyFault::StrayStartByte << 0 << ReadFlags
                                         << QByteArray(1, '\x02') + SimFrame::reply(0x12, echo + flags.mid(6, 8));
    // The bytes column is the fault's parameter: 2 drops two of the eight data bytes, and 8 drops
    // them all, leaving only the echo.
    QTest::newRow("two bytes fewer") << ReplyFault::FewerBytes << 2 << ReadFlags
                                     << SimFrame::reply(0x12, echo + flags.mid(6, 6));
    QTest::newRow("only the echo") << ReplyFault::FewerBytes << 8 << ReadFlags << SimFrame::reply(0x12, echo);
    // The four bytes in range come back, followed by two extra zero bytes beyond them.
    QTest::newRow("two bytes more, past the end of memory")
        << ReplyFault::MoreBytes << 2 << readRequest(0x22, 0xF003FC, 4)
        << SimFrame::reply(0x12, SimFrame::memoryReadPayload(0x22, 0xF003FC, 4) + QByteArray::fromHex("ffffffff0000"));
    // 51 requested bytes plus 9 more would not fit one report, and the expected reply is the plain
    // 51-byte one.
    QTest::newRow("more bytes than a report holds") << ReplyFault::MoreBytes << 9 << readRequest(0x22, 0xF00000, 51)
                                   << SimFrame::reply(0x12, SimFrame::memoryReadPayload(0x22, 0xF00000, 51) +
                                                                QByteArray(51, '\xFF'));
    QTest::newRow("status request unanswered") << ReplyFault::NoAnswer << 0 << Status << QByteArray();
    QTest::newRow("echo and bytes of the address 51 further on")
        << ReplyFault::WrongEcho << 51 << readRequest(0x22, 0xF00000, 4)
        << SimFrame::reply(0x12, SimFrame::memoryReadPayload(0x22, 0xF00033, 4) + QByteArray::fromHex("33333333"));
    QTest::newRow("kind word of another family") << ReplyFault::WrongKindWord << 1 << Identify
                                                 << SimFrame::reply(0x02, identificationRecord(0x2000));
}

void TestSimulatedRemote::spoilsReplies()
{
    QFETCH(ReplyFault, fault);
    QFETCH(int, bytes);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setMemory(0x22, 0xF00033, QByteArray(4, '\x33'));
    Host host(system, remote.path());
    host.exchange(AccessOn);
    // Added after AccessOn, so that request is answered. The fault applies from the first request
    // of any code with no end, and takes the row's byte count as its parameter.
    remote.addFault(fault, FaultScope(FaultScope::AnyCode, 0, FaultScope::Forever, bytes));
    // An empty expected reply means nothing came back, so Host::read yields empty rather than a
    // padded empty frame.
    QCOMPARE(host.exchange(request), reply.isEmpty() ? QByteArray() : padded(reply));
}

void TestSimulatedRemote::faultScopeSkipsThenCounts()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // Skips one identify and then silences the next two. Traced: the first identify is answered,
    // the second and third are not, and the fourth is answered again.
    remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::IdentifyCode, 1, 2));
    Host host(system, remote.path());
    QVERIFY(!host.exchange(Identify).isEmpty());
    QVERIFY(!host.exchange(AccessOn).isEmpty()); // other codes do not count
    QVERIFY(host.exchange(Identify).isEmpty());
    QVERIFY(host.exchange(Identify).isEmpty());
    QVERIFY(!host.exchange(Identify).isEmpty());
}

void TestSimulatedRemote::lostReplyStillCarriesTheRequestOut()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    Host host(system, remote.path());
    // With only a code given, the fault applies to every access-on request. The request still
    // switches memory access on even though no reply comes.
    remote.addFault(ReplyFault::ReplyLost, FaultScope(0x1E));
    QVERIFY(host.exchange(AccessOn).isEmpty());
    QVERIFY(remote.memoryAccess());
}

void TestSimulatedRemote::recordsEachReadWithItsTimeLimit()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    Host host(system, remote.path());
    // Nothing is queued yet, so this read returns at once and is recorded with timedOut false.
    QVERIFY(host.read(0).isEmpty());
    QVERIFY(!host.exchange(Identify).isEmpty());
    // Waits 20 ms for a reply that never comes, so this read is recorded as timed out.
    QVERIFY(host.read(20).isEmpty());
    const QList<SimulatedRead> reads = remote.reads();
    QCOMPARE(reads.size(), 3);
    QCOMPARE(reads[0].timedOut, false); // nothing there, and it did not wait
    QCOMPARE(reads[1].timedOut, false);
    QCOMPARE(reads[2].timeLimitMs, 20);
    QCOMPARE(reads[2].timedOut, true);
    remote.clearRecord();
    QVERIFY(remote.reads().isEmpty());
}

void TestSimulatedRemote::holdsTheWriterOfARequestUntilReleased()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    Host host(system, remote.path());
    // The first 0x1E request is let through, and the writer of the next one, AccessOff, is held
    // until releaseHold.
    remote.holdAt(0x1E, 1);
    QVERIFY(!host.exchange(AccessOn).isEmpty()); // let through

    // The write runs in its own thread because the hold blocks writeReport until the remote is
    // released.
    std::unique_ptr<QThread> writer(QThread::create([&] { host.write(AccessOff); }));
    writer->start();
    QVERIFY(remote.waitUntilHeld());
    QCOMPARE(remote.writtenFrames(), QList<QByteArray>{AccessOn}); // not taken yet
    remote.releaseHold();
    QVERIFY(writer->wait(30000));
    QCOMPARE(remote.writtenFrames(), (QList<QByteArray>{AccessOn, AccessOff}));
    QVERIFY(!remote.memoryAccess());
}

void TestSimulatedRemote::everyOpenHandleGetsEveryReply()
{
    SimulatedHidSystem system;
    const QString path = system.plugRemote().path();
    Host writer(system, path);
    Host reader(system, path);
    // A reply goes to every handle open when it is produced, so both writer and reader get it.
    QVERIFY(writer.write(Identify));
    Host later(system, path);
    const QByteArray reply = reader.read();
    QVERIFY(!reply.isEmpty());
    QCOMPARE(writer.read(), reply);
    QVERIFY(later.read().isEmpty()); // opened after the reply came
}

void TestSimulatedRemote::noticesInterleavedExchanges()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    Host first(system, remote.path());
    Host second(system, remote.path());

    first.exchange(Identify);
    second.exchange(Identify);
    QCOMPARE(remote.interleavedRequests(), 0);

    // Writing the access-on request while the identify reply is still unread counts as one
    // interleaved request.
    QVERIFY(first.write(Identify));
    QVERIFY(second.write(AccessOn)); // before anyone read the identify reply
    QCOMPARE(remote.interleavedRequests(), 1);

    // An unanswered request leaves nothing unread.
    remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::IdentifyCode, 0, 1));
    first.read();
    // The NoAnswer fault swallows this identify's reply, so the following access-on does not add
    // to the count.
    QVERIFY(first.write(Identify));
    QVERIFY(second.write(AccessOn));
    QCOMPARE(remote.interleavedRequests(), 1);
}

void TestSimulatedRemote::pullsOutAfterReports()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    QSignalSpy removed(&system, &HidSystem::interfaceRemoved);
    QSignalSpy arrived(&system, &HidSystem::interfaceArrived);
    // The first two reports go through and the third write fails. At that point the interface is
    // removed, interfaceRemoved carries its path, and the path can no longer be opened.
    remote.pullOutAfterReports(2);
    Host host(system, remote.path());
    QVERIFY(!host.exchange(AccessOn).isEmpty());
    QVERIFY(!host.exchange(Identify).isEmpty());
    QCOMPARE(removed.count(), 0);
    QVERIFY(!host.write(Identify));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toString(), remote.path());
    QVERIFY(system.presentInterfaces().empty());
    QVERIFY(!system.open(remote.path()));
    // The failed third write is not recorded.
    QCOMPARE(remote.writtenReports().size(), 2);
    // Access was switched on by the first report, and pulling out leaves it off.
    QVERIFY(!remote.memoryAccess());

    // Plugging back in emits interfaceArrived and lists the interface again.
    remote.plugBackIn();
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(system.presentInterfaces().size(), std::size_t(1));
}

void TestSimulatedRemote::otherDevicesTakeReportsAndNeverAnswer()
{
    SimulatedHidSystem system;
    // Interfaces are listed in the order they were plugged in, so the other device comes first.
    const QString mouse = system.plugOtherDevice(0x046D, 0xC077);
    SimulatedRemote &remote = system.plugRemote();
    const std::vector<HidInterface> present = system.presentInterfaces();
    QCOMPARE(present.size(), std::size_t(2));
    QCOMPARE(present[0].path, mouse);
    QCOMPARE(present[0].vendorId, quint16(0x046D));
    QCOMPARE(present[1].path, remote.path());

    Host host(system, mouse);
    QVERIFY(host.write(Identify));
    QVERIFY(host.read(20).isEmpty());
    // Reports to a device other than a remote are recorded per path by the system. None of them
    // reach the remote.
    QCOMPARE(system.reportsWrittenTo(mouse), QList<QByteArray>{SimFrame::report(Identify)});
    QVERIFY(remote.writtenReports().isEmpty());
}

void TestSimulatedRemote::recordsWhatWasWritten()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    Host host(system, remote.path());
    host.exchange(Status);
    host.exchange(Identify);
    // A raw two-byte frame: it is recorded padded to report length like any other, and only the
    // first two codes are checked.
    host.exchange(QByteArray::fromHex("0201"));
    QCOMPARE(remote.writtenReports().first(), SimFrame::report(Status));
    QCOMPARE(remote.writtenFrames().mid(0, 2), (QList<QByteArray>{Status, Identify}));
    QCOMPARE(remote.writtenFrames().at(2), padded(QByteArray::fromHex("0201")));
    QCOMPARE(remote.writtenCodes().mid(0, 2), (QList<quint16>{0x16, 0x02}));
    remote.clearRecord();
    QVERIFY(remote.writtenReports().isEmpty());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since no GUI is involved.
QTEST_GUILESS_MAIN(TestSimulatedRemote)
#include "tst_simulated_remote.moc"
