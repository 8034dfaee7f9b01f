// The device command object against the simulated remote control: the exact requests that each
// operation sends, how it judges the replies, and the one hold of the device that keeps exchanges apart.
#include "CapturedMessages.h"
#include "DeviceHeld.h"
#include "IdentificationFrames.h"
#include "ReadWaits.h"
#include "SimulatedHidSystem.h"
#include "TarnokRerovFunctions.h"

#include <QThread>
#include <QtTest>

#include <atomic>

// Registers ReplyFault with Qt's meta-type system so values of it can be held in a QVariant, which
// the data-driven tables below rely on.
Q_DECLARE_METATYPE(ReplyFault)

using Frames = QList<QByteArray>;

namespace {

// Turns hex text into raw bytes. Adjacent string literals, as in "2200" "00F000", join into one
// run first, so a frame can be written in readable pieces.
QByteArray hex(const char *bytes)
{
    return QByteArray::fromHex(bytes);
}

// Short local names for the shared identification frames, so each table row can list the expected
// writes in a few words.
const QByteArray IdentifyFrame = IdentificationFrames::Identify;
const QByteArray AccessOnFrame = IdentificationFrames::AccessOn;
const QByteArray AccessOffFrame = IdentificationFrames::AccessOff;
const QByteArray FlagReadFrame = IdentificationFrames::FlagRead;
// The one request Free_Set is expected to write, compared byte for byte below.
const QByteArray LedFrame = hex("021051000500380E00946E00030E008B6E000000A903");

// The write sequence of an identification that runs to its end. The rows below that stop early
// compare against prefixes of it.
const Frames FullIdentification = IdentificationFrames::full();

// An identification record of 16 bytes with the given kind word bytes at 12..15.
QByteArray recordWithKindBytes(const QByteArray &kindBytes)
{
    // Twelve filler bytes put the kind bytes at offsets 12 to 15. Four kind bytes give a 16-byte
    // record and three give 15, so the record length follows from what is passed in.
    return QByteArray(12, '\x11') + kindBytes;
}

} // namespace

// QtTest runs every private slot as a test case. A slot ending in _data first supplies the rows
// that its namesake fetches with QFETCH.
class TestFunctions : public QObject {
    Q_OBJECT
private slots:
    void identificationOfTheRightKindTakesFourExchanges();
    void kindWord_data();
    void kindWord();
    void flagByteZeroFails();
    void failedFlagReadThenGoodOne();
    void identificationWaitsOutAtMostOneBound_data();
    void identificationWaitsOutAtMostOneBound();
    void nextIdentificationClosesWhatALostReplyLeftOpen_data();
    void nextIdentificationClosesWhatALostReplyLeftOpen();
    void accessOffIsSentOnceMoreOnlyAtTheEndOfATransfer_data();
    void accessOffIsSentOnceMoreOnlyAtTheEndOfATransfer();
    void setMemoryAccessSendsOneRequest();
    void identifyReplyWithAnotherCodeIsAccepted();
    void unparsableIdentifyReplyFails();
    void sendCommandKeepsItsArrayOnFailure();
    void sendCommandHandsBackTheReplyData();
    void readMemoryWithOnlyTheEcho();
    void readMemoryIntoNeedsABuffer();
    void readMemoryIntoAppendsEchoAndData();
    void memoryAndWriteCommandFrames();
    void statusRequestWithAndWithoutARemote();
    void ledMessageLoggedOnceWhenAcknowledged();
    void imageCopiesAndReplacements();
    void transferHoldingTheDeviceKeepsIdentificationsOut();
    void guiFormsAreRefusedWhileTheDeviceIsHeld();
};

void TestFunctions::identificationOfTheRightKindTakesFourExchanges()
{
    // Each test builds its own simulated HID system and remote, so no recorded frames, faults or
    // memory carry over between tests.
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;

    QVERIFY(functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), FullIdentification);
    QVERIFY(!remote.memoryAccess());
    // The hold keeps the flag block that the identification read: the eight bytes the remote holds
    // at 0x25, 0x200000.
    QCOMPARE(functions.Hold().readResult(), remote.memory(0x25, 0x200000, 8));
}

void TestFunctions::kindWord_data()
{
    // The kind word is read little-endian from bytes 12 to 15. For example, "3F200000" is
    // 0x0000203F, so only 0x2020 through 0x203F with zero upper bytes pass.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("passes");

    QTest::newRow("kind word 0x2020") << recordWithKindBytes(hex("20200000")) << true;
    QTest::newRow("kind word 0x203F") << recordWithKindBytes(hex("3F200000")) << true;
    // 0x201F and 0x2040 sit one step outside each end of the accepted range.
    QTest::newRow("kind word 0x201F") << recordWithKindBytes(hex("1F200000")) << false;
    QTest::newRow("kind word 0x2040") << recordWithKindBytes(hex("40200000")) << false;
    // A nonzero top byte makes the four bytes 0x01002020, which falls outside the range even
    // though the low word is 0x2020.
    QTest::newRow("bytes 20 20 00 01") << recordWithKindBytes(hex("20200001")) << false;
    // Trailing bytes are ignored: only offsets 12 to 15 are judged, so a 20-byte record with
    // 0x2021 passes.
    QTest::newRow("longer record, kind word still at 12") << recordWithKindBytes(hex("21200000")) + "tail" << true;
    // A 15-byte record cannot hold a full kind word and is refused, as is the empty record below.
    QTest::newRow("record of 15 bytes") << recordWithKindBytes(hex("202000")) << false;
    QTest::newRow("empty record") << QByteArray() << false;
}

void TestFunctions::kindWord()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, passes);

    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setIdentificationRecord(record);
    TarnokRerovFunctions functions;

    QCOMPARE(functions.IdentifyDevice(), passes);
    // A wrong kind still switches access off, although it was never switched on.
    QCOMPARE(remote.writtenFrames(), (passes ? FullIdentification : Frames{IdentifyFrame, AccessOffFrame}));
    // Access ends off whether the kind passed or not.
    QVERIFY(!remote.memoryAccess());
}

void TestFunctions::flagByteZeroFails()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // A zero flag byte fails the identification only after every frame has gone out, so access is
    // still switched off at the end.
    remote.setFlagByte(0);
    TarnokRerovFunctions functions;

    QVERIFY(!functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), FullIdentification);
    QVERIFY(!remote.memoryAccess());
}

void TestFunctions::failedFlagReadThenGoodOne()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // Only the first read-memory reply gets a bad checksum. The flag read of the first
    // identification fails, and the later one is left untouched.
    remote.addFault(ReplyFault::WrongChecksum, FaultScope(RemoteProtocol::ReadMemoryCode, 0, 1));
    TarnokRerovFunctions functions;

    QVERIFY(!functions.IdentifyDevice());
    // A failed flag read leaves no stale result in the hold.
    QVERIFY(functions.Hold().readResult().isEmpty());
    QCOMPARE(remote.writtenFrames(), FullIdentification);
    QVERIFY(!remote.memoryAccess());

    // Each identification judges its own flag block.
    remote.clearRecord();
    QVERIFY(functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), FullIdentification);
}

// Pairs a fault with the requests it hits. It is declared as a meta-type below so it, and lists of
// it, can fill table columns.
struct Spoiling {
    ReplyFault fault;
    FaultScope scope;
};
Q_DECLARE_METATYPE(Spoiling)

void TestFunctions::identificationWaitsOutAtMostOneBound_data()
{
    using RemoteProtocol::IdentifyCode;
    using RemoteProtocol::MemoryAccessCode;
    using RemoteProtocol::ReadMemoryCode;
    QTest::addColumn<QList<Spoiling>>("spoilings");
    QTest::addColumn<bool>("result");
    QTest::addColumn<Frames>("frames");
    // How many reads the remote saw run into the read bound.
    QTest::addColumn<int>("waits");

    const Spoiling wrongKind{ReplyFault::WrongKindWord, FaultScope(IdentifyCode)};
    // With no index range, every memory-access request goes unanswered, access on and access off
    // alike.
    const Spoiling accessNeverAnswered{ReplyFault::NoAnswer, FaultScope(MemoryAccessCode)};
    // Nothing follows an unanswered identify request.
    QTest::newRow("identify unanswered")
        << QList<Spoiling>{{ReplyFault::NoAnswer, FaultScope(IdentifyCode)}} << false << Frames{IdentifyFrame} << 1;
    // With a wrong kind, access off is the first memory-access request, and its silence costs the
    // single wait.
    QTest::newRow("wrong kind, access off unanswered")
        << QList<Spoiling>{wrongKind, accessNeverAnswered} << false << Frames{IdentifyFrame, AccessOffFrame} << 1;
    // Once access on goes unanswered the run stops, so no access off is sent and later access
    // requests are never tried.
    QTest::newRow("right kind, memory access never answered")
        << QList<Spoiling>{accessNeverAnswered} << false << Frames{IdentifyFrame, AccessOnFrame} << 1;
    // Spoiling only the first memory-access request gives the same frames as spoiling all of them,
    // because nothing after it is sent.
    QTest::newRow("access on unanswered")
        << QList<Spoiling>{{ReplyFault::NoAnswer, FaultScope(MemoryAccessCode, 0, 1)}} << false
        << Frames{IdentifyFrame, AccessOnFrame} << 1;
    // The remote heard this one and may have switched access on.
    QTest::newRow("access on spoiled")
        << QList<Spoiling>{{ReplyFault::StrayStartByte, FaultScope(MemoryAccessCode, 0, 1)}} << false
        << Frames{IdentifyFrame, AccessOnFrame, AccessOffFrame} << 0;
    // An unanswered flag read also ends the run without access off, leaving access as the remote
    // last set it.
    QTest::newRow("flag read unanswered")
        << QList<Spoiling>{{ReplyFault::NoAnswer, FaultScope(ReadMemoryCode)}} << false
        << Frames{IdentifyFrame, AccessOnFrame, FlagReadFrame} << 1;
    // A spoiled reply still arrives, so there is no wait, and access off is sent as usual.
    QTest::newRow("flag read spoiled")
        << QList<Spoiling>{{ReplyFault::WrongChecksum, FaultScope(ReadMemoryCode)}} << false << FullIdentification << 0;
    // The last access off is not judged; the next identification switches it off again.
    QTest::newRow("access off unanswered")
        << QList<Spoiling>{{ReplyFault::NoAnswer, FaultScope(MemoryAccessCode, 1)}} << true << FullIdentification << 1;
    // A default scope hits every request, so the identify frame is the only write.
    QTest::newRow("remote never answers")
        << QList<Spoiling>{{ReplyFault::NoAnswer, FaultScope()}} << false << Frames{IdentifyFrame} << 1;
}

// Whatever the remote answers or leaves unanswered, nothing more is sent once a request has
// gone unanswered: an identification waits out one read bound at most.
void TestFunctions::identificationWaitsOutAtMostOneBound()
{
    QFETCH(QList<Spoiling>, spoilings);
    QFETCH(bool, result);
    QFETCH(Frames, frames);
    QFETCH(int, waits);
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    for (const Spoiling &spoiling : spoilings)
        remote.addFault(spoiling.fault, spoiling.scope);
    TarnokRerovFunctions functions;

    QCOMPARE(functions.IdentifyDevice(), result);
    QCOMPARE(remote.writtenFrames(), frames);
    // The count of bounded waits the remote recorded must match the row's last column.
    QCOMPARE(boundedWaits(remote), waits);
}

void TestFunctions::nextIdentificationClosesWhatALostReplyLeftOpen_data()
{
    QTest::addColumn<Spoiling>("spoiling");
    // The remote carries out access on but its reply never arrives, so access stays on while the
    // identification fails.
    QTest::newRow("access on carried out, reply lost")
        << Spoiling{ReplyFault::ReplyLost, FaultScope(RemoteProtocol::MemoryAccessCode, 0, 1)};
    QTest::newRow("flag read carried out, reply lost")
        << Spoiling{ReplyFault::ReplyLost, FaultScope(RemoteProtocol::ReadMemoryCode, 0, 1)};
    // The second memory-access request is the access off, so the identification itself passes but
    // access is left on.
    QTest::newRow("access off unanswered")
        << Spoiling{ReplyFault::NoAnswer, FaultScope(RemoteProtocol::MemoryAccessCode, 1, 1)};
}

void TestFunctions::nextIdentificationClosesWhatALostReplyLeftOpen()
{
    QFETCH(Spoiling, spoiling);
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.addFault(spoiling.fault, spoiling.scope);
    TarnokRerovFunctions functions;

    // The result is not checked: it differs across the rows, while the open access and the single
    // wait are common to all of them.
    functions.IdentifyDevice();
    QVERIFY(remote.memoryAccess());
    QCOMPARE(boundedWaits(remote), 1);

    remote.clearRecord();
    // The unspoiled second identification sends the full sequence again, and its access off closes
    // what the first left open.
    QVERIFY(functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), FullIdentification);
    QVERIFY(!remote.memoryAccess());
}

// What the held device did just before EndMemoryAccess is called.
enum class Before { AccessOn, AccessOnLost, AccessOff, Identification };
Q_DECLARE_METATYPE(Before)

void TestFunctions::accessOffIsSentOnceMoreOnlyAtTheEndOfATransfer_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<int>("unanswered"); // access-off requests that get no answer
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<bool>("leftOpen");

    const Frames once{AccessOffFrame};
    const Frames twice{AccessOffFrame, AccessOffFrame};
    // An answered access off is sent once and closes access.
    QTest::newRow("answered") << Before::AccessOn << 0 << once << false;
    // One unanswered access off is followed by exactly one more, which is answered.
    QTest::newRow("first unanswered") << Before::AccessOn << 1 << twice << false;
    // After two unanswered attempts no third is sent, so access stays on.
    QTest::newRow("never answered") << Before::AccessOn << 2 << twice << true;
    // A lost reply to access on still counts as possibly on, so access off goes out.
    QTest::newRow("after an access-on whose reply was lost") << Before::AccessOnLost << 0 << once << false;
    // Access is known to be off, so nothing is sent.
    QTest::newRow("access already off") << Before::AccessOff << 0 << Frames{} << false;
    // An identification ends with its own access off, so nothing more is needed.
    QTest::newRow("after a whole identification") << Before::Identification << 0 << Frames{} << false;
}

// A transfer ends with access off, sent once more when the first got no well-formed reply,
// whenever its hold may have left access on.
void TestFunctions::accessOffIsSentOnceMoreOnlyAtTheEndOfATransfer()
{
    QFETCH(Before, before);
    QFETCH(int, unanswered);
    QFETCH(Frames, frames);
    QFETCH(bool, leftOpen);
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    // Every step below goes through this one hold, which tracks what the hold may have left on.
    HeldDevice device = functions.Hold();
    if (before == Before::AccessOnLost)
        remote.addFault(ReplyFault::ReplyLost, FaultScope(RemoteProtocol::MemoryAccessCode, 0, 1));
    if (before == Before::Identification)
        QVERIFY(device.IdentifyDevice());
    else
        device.SetMemoryAccess(before != Before::AccessOff);
    remote.clearRecord();
    // With a count of zero no request is hit, so the rows with zero get every access off answered.
    remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::MemoryAccessCode, 0, unanswered));

    device.EndMemoryAccess();
    QCOMPARE(remote.writtenFrames(), frames);
    QCOMPARE(remote.memoryAccess(), leftOpen);
}

// A plain access-off, as an identification sends it, goes out once whatever comes back.
void TestFunctions::setMemoryAccessSendsOneRequest()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    // Access is switched on first, so the access off below has something to close.
    QVERIFY(functions.SetMemoryAccess(true));
    remote.clearRecord();
    remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::MemoryAccessCode));

    // Unlike EndMemoryAccess there is no second try: one frame, a false result and one wait.
    QVERIFY(!functions.SetMemoryAccess(false));
    QCOMPARE(remote.writtenFrames(), Frames{AccessOffFrame});
    QCOMPARE(boundedWaits(remote), 1);
}

void TestFunctions::identifyReplyWithAnotherCodeIsAccepted()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // An identify reply with another code is taken as success, and identification ends after the
    // identify frame.
    remote.setIdentifyReplyCode(0x0003);
    remote.setKindWord(0); // would fail the kind test, which does not run
    TarnokRerovFunctions functions;

    QVERIFY(functions.IdentifyDevice());
    // No access on, flag read or access off follows.
    QCOMPARE(remote.writtenFrames(), Frames{IdentifyFrame});
}

void TestFunctions::unparsableIdentifyReplyFails()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // An unreadable identify reply fails at once, with no further request sent.
    remote.addFault(ReplyFault::WrongChecksum, FaultScope(RemoteProtocol::IdentifyCode));
    TarnokRerovFunctions functions;

    QVERIFY(!functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), Frames{IdentifyFrame});
}

void TestFunctions::sendCommandKeepsItsArrayOnFailure()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // Without a scope, every reply gets a stray start byte.
    remote.addFault(ReplyFault::StrayStartByte);
    TarnokRerovFunctions functions;

    QByteArray data = hex("01");
    QVERIFY(!functions.SendCommand(0x1E, data));
    QCOMPARE(data, hex("01"));
    // Command 0x1E with payload 01 writes the same frame as access on, byte for byte.
    QCOMPARE(remote.writtenFrames(), Frames{AccessOnFrame});
}

void TestFunctions::sendCommandHandsBackTheReplyData()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setIdentificationRecord(recordWithKindBytes(hex("20200000")));
    TarnokRerovFunctions functions;

    QByteArray data = hex("00");
    // On success the reply's data replaces the array's contents, here the identification record
    // set above.
    QVERIFY(functions.SendCommand(0x02, data));
    QCOMPARE(data, recordWithKindBytes(hex("20200000")));
}

void TestFunctions::readMemoryWithOnlyTheEcho()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setMemory(0x25, 0x200000, hex("0102030405060708"));
    TarnokRerovFunctions functions;
    QVERIFY(functions.SetMemoryAccess(true));

    QVERIFY(functions.ReadMemory(0x25, 0x200000, 8));
    // The result holds only the data, without the echo in front of it.
    QCOMPARE(functions.Hold().readResult(), hex("0102030405060708"));

    // Exactly six data bytes: the echo and nothing behind it still counts as a read.
    remote.addFault(ReplyFault::FewerBytes, FaultScope(RemoteProtocol::ReadMemoryCode, 0, 1, 8));
    QVERIFY(functions.ReadMemory(0x25, 0x200000, 8));
    // A read whose reply holds the echo and no data still succeeds, with an empty result.
    QVERIFY(functions.Hold().readResult().isEmpty());

    // A failed read empties the result too.
    QVERIFY(functions.ReadMemory(0x25, 0x200000, 8));
    remote.addFault(ReplyFault::WrongChecksum, FaultScope(RemoteProtocol::ReadMemoryCode, 0, 1));
    QVERIFY(!functions.ReadMemory(0x25, 0x200000, 8));
    QVERIFY(functions.Hold().readResult().isEmpty());
}

void TestFunctions::readMemoryIntoNeedsABuffer()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;

    // With no external buffer set, the read is refused before anything is written.
    QVERIFY(!functions.ReadMemoryInto(0x25, 0x200000, 8));
    QVERIFY(remote.writtenFrames().isEmpty());
}

void TestFunctions::readMemoryIntoAppendsEchoAndData()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setMemory(0x25, 0x200000, hex("0A0B0C0D"));
    TarnokRerovFunctions functions;
    QVERIFY(functions.SetMemoryAccess(true));
    QByteArray buffer = "kept";
    functions.externalBuffer = &buffer;

    QVERIFY(functions.ReadMemoryInto(0x25, 0x200000, 4));
    // The six-byte echo is 0x25, the address 0x200000 as four little-endian bytes 00 00 20 00,
    // then the count 04. Echo and data are appended after what the buffer already held.
    QCOMPARE(buffer, QByteArray("kept") + hex("250000200004") + hex("0A0B0C0D"));
}

void TestFunctions::memoryAndWriteCommandFrames()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    QVERIFY(functions.SetMemoryAccess(true));
    remote.clearRecord();

    QVERIFY(functions.WriteMemory(0x22, 0xF00000, hex("AABB")));
    QVERIFY(functions.MemoryCommand(0x22, 0x01020304, 0x0A0B0C0D));
    // A write frame is the 0x22 byte, the address 0xF00000 as 00 00 F0 00, the count 02 and the
    // data. A memory command carries 0x22 and two little-endian 32-bit words, so 0x01020304
    // becomes 04 03 02 01.
    QCOMPARE(remote.writtenFrames(),
             (Frames{SimFrame::request(0x11, hex("2200" "00F000" "02AABB")),
                     SimFrame::request(0x10, hex("22" "04030201" "0D0C0B0A"))}));
    QCOMPARE(remote.memory(0x22, 0xF00000, 2), hex("AABB"));
}

void TestFunctions::statusRequestWithAndWithoutARemote()
{
    SimulatedHidSystem system;
    // No remote is plugged in yet.
    TarnokRerovFunctions functions;

    // No remote: the write fails and nothing more happens (and nothing hangs).
    emit functions.USBConnectionStatus(true);

    SimulatedRemote &remote = system.plugRemote();
    // A false status sends no report.
    emit functions.USBConnectionStatus(false);
    QVERIFY(remote.writtenReports().isEmpty());

    emit functions.USBConnectionStatus(true);
    // A true status sends exactly one report carrying the byte 0x16.
    QCOMPARE(remote.writtenReports(), Frames{SimFrame::report(hex("16"))});
}

void TestFunctions::ledMessageLoggedOnceWhenAcknowledged()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    // Collects the messages logged while the test runs.
    CapturedMessages log;

    functions.Free_Set();
    QCOMPARE(log.texts(), QStringList{"LED is switched on"});
    QCOMPARE(remote.writtenFrames(), Frames{LedFrame});
    QVERIFY(remote.ledOn());

    // With the acknowledgement spoiled, Free_Set logs nothing further.
    remote.addFault(ReplyFault::StrayStartByte);
    functions.Free_Set();
    QCOMPARE(log.texts().size(), 1);
}

void TestFunctions::imageCopiesAndReplacements()
{
    TarnokRerovFunctions functions;
    // The image starts empty, and a replacement is handed back whole by the next copy. Neither
    // step needs a remote.
    QVERIFY(functions.CopyEEPROMData().isEmpty());
    functions.ReplaceEEPROMData(QByteArray(1024, '\x5A'));
    QCOMPARE(functions.CopyEEPROMData(), QByteArray(1024, '\x5A'));
}

// A stand-in for a worker's transfer: holds the device while it runs memory reads on a
// transport object of its own, with memory access switched on around them.
class TransferThread : public QThread {
public:
    // The transfer runs a fixed number of exchanges on the given functions object.
    TransferThread(TarnokRerovFunctions &functions, int exchanges) : functions(functions), exchanges(exchanges) {}

    // Set from the worker thread. Being atomic, they can be read from another thread without a
    // data race.
    std::atomic<bool> holding{false};
    std::atomic<bool> finishedExchanges{false};

protected:
    void run() override
    {
        // The hold lives as long as device, to the end of run, so it covers access on, every
        // exchange and access off.
        HeldDevice device = functions.Hold();
        holding = true;
        // A transport object of its own, apart from the one the identifications use.
        USB own;
        device.SetMemoryAccess(true);
        for (int i = 0; i < exchanges; ++i) {
            // Every exchange is the same 51-byte read at 0x22, 0xF00000, which the test looks for
            // below.
            Command request{0x12, SimFrame::memoryReadPayload(0x22, 0xF00000, 51)};
            device.Exchange(own, request);
        }
        device.SetMemoryAccess(false);
        finishedExchanges = true;
    }

private:
    TarnokRerovFunctions &functions;
    const int exchanges;
};

void TestFunctions::transferHoldingTheDeviceKeepsIdentificationsOut()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    // Two hundred exchanges make the transfer long enough for identifications to try to cut in.
    TransferThread transfer(functions, 200);

    // Identifications that wait for the device, from a thread of their own, run beside the transfer.
    std::atomic<bool> stop{false};
    std::atomic<int> identifications{0};
    // Identifies over and over until stop is set, competing with the transfer for the device.
    std::unique_ptr<QThread> identifier(QThread::create([&] {
        while (!stop) {
            QVERIFY(functions.IdentifyDevice());
            ++identifications;
        }
    }));
    identifier->start();
    // Waiting for one identification to finish ensures the two threads overlap.
    QTRY_VERIFY(identifications > 0);
    transfer.start();
    QVERIFY(transfer.wait(60000));
    // Further identifications after the transfer show that they resume once the hold is gone.
    QTRY_VERIFY(identifications > 2);
    stop = true;
    QVERIFY(identifier->wait(60000));

    // The remote saw no request arrive while another exchange was still open.
    QCOMPARE(remote.interleavedRequests(), 0);
    // The transfer's exchanges form one unbroken run between its access on and off.
    const Frames frames = remote.writtenFrames();
    const QByteArray transferRead = SimFrame::request(0x12, SimFrame::memoryReadPayload(0x22, 0xF00000, 51));
    const int first = frames.indexOf(transferRead);
    // The transfer read cannot be the first frame, since its access on must come before it.
    QVERIFY(first > 0);
    QCOMPARE(frames.count(transferRead), 200);
    QCOMPARE(frames.at(first - 1), AccessOnFrame);
    for (const QByteArray &frame : frames.mid(first, 200))
        QCOMPARE(frame, transferRead);
    // Access on, exactly 200 reads and access off form one unbroken run.
    QCOMPARE(frames.at(first + 200), AccessOffFrame);
}

// Whoever holds the device, the GUI thread's forms are refused and send nothing; once it is
// free again they do their work.
void TestFunctions::guiFormsAreRefusedWhileTheDeviceIsHeld()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    // A known image, so the test can tell whether a refused form replaced it.
    functions.ReplaceEEPROMData("saved");

    DeviceLockHolder transfer(functions);
    // The forms run with "loaded" as the new image. The callback passed here releases the
    // transfer's hold.
    const GuiCalls whileHeld = callFromTheGuiSide(functions, "loaded", [&transfer] { transfer.release(); });
    QCOMPARE(whileHeld.outcomes(), GuiCalls::allRefused());
    // While the device is held, nothing reaches the remote and the image stays as it was.
    QVERIFY(remote.writtenReports().isEmpty());
    QCOMPARE(functions.CopyEEPROMData(), QByteArray("saved"));

    const GuiCalls whenFree = callFromTheGuiSide(functions, "loaded", [] {});
    QCOMPARE(whenFree.outcomes(),
             (QStringList{"identified: true", "copied", "replaced", "poll reported"}));
    // The copy is taken before the replacement, so it still sees "saved".
    QCOMPARE(whenFree.copied, std::optional<QByteArray>("saved"));
    QCOMPARE(functions.CopyEEPROMData(), QByteArray("loaded"));
    // Two complete identifications go out, matching the identify and poll outcomes.
    QCOMPARE(remote.writtenFrames(), FullIdentification + FullIdentification);
}

// Runs the tests with a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestFunctions)
#include "tst_functions.moc"
