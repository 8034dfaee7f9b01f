// The device command object against the simulated remote control: the exact requests that each
// operation sends, how it judges the replies, and the one lock that keeps exchanges apart.
#include "CapturedMessages.h"
#include "DeviceHeld.h"
#include "SimulatedHidSystem.h"
#include "TarnokRerovFunctions.h"

#include <QMutexLocker>
#include <QThread>
#include <QtTest>

#include <atomic>

Q_DECLARE_METATYPE(ReplyFault)

using Frames = QList<QByteArray>;

namespace {

QByteArray hex(const char *bytes)
{
    return QByteArray::fromHex(bytes);
}

const QByteArray IdentifyFrame = hex("02010200000003");
const QByteArray AccessOnFrame = hex("02011E0001FF03");
const QByteArray AccessOffFrame = hex("02011E00000003");
const QByteArray FlagReadFrame = hex("020612002500002000 08B303");
const QByteArray LedFrame = hex("021051000500380E00946E00030E008B6E000000A903");

const Frames FullIdentification{IdentifyFrame, AccessOnFrame, FlagReadFrame, AccessOffFrame};

// An identification record of 16 bytes with the given kind word bytes at 12..15.
QByteArray recordWithKindBytes(const QByteArray &kindBytes)
{
    return QByteArray(12, '\x11') + kindBytes;
}

} // namespace

class TestFunctions : public QObject {
    Q_OBJECT
private slots:
    void identificationOfTheRightKindTakesFourExchanges();
    void kindWord_data();
    void kindWord();
    void flagByteZeroFails();
    void failedFlagReadThenGoodOne();
    void unansweredAccessOffIsSentOnceMore_data();
    void unansweredAccessOffIsSentOnceMore();
    void accessOnFailingEndsTheTest_data();
    void accessOnFailingEndsTheTest();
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
    void transferHoldingTheLockKeepsIdentificationsOut();
    void guiFormsAreRefusedWhileTheDeviceIsHeld();
};

void TestFunctions::identificationOfTheRightKindTakesFourExchanges()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;

    QVERIFY(functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), FullIdentification);
    QVERIFY(!remote.memoryAccess());
    QCOMPARE(functions.readResult, remote.memory(0x25, 0x200000, 8));
}

void TestFunctions::kindWord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("passes");

    QTest::newRow("kind word 0x2020") << recordWithKindBytes(hex("20200000")) << true;
    QTest::newRow("kind word 0x203F") << recordWithKindBytes(hex("3F200000")) << true;
    QTest::newRow("kind word 0x201F") << recordWithKindBytes(hex("1F200000")) << false;
    QTest::newRow("kind word 0x2040") << recordWithKindBytes(hex("40200000")) << false;
    QTest::newRow("bytes 20 20 00 01") << recordWithKindBytes(hex("20200001")) << false;
    QTest::newRow("longer record, kind word still at 12") << recordWithKindBytes(hex("21200000")) + "tail" << true;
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
    QVERIFY(!remote.memoryAccess());
}

void TestFunctions::flagByteZeroFails()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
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
    remote.addFault(ReplyFault::WrongChecksum, FaultScope(RemoteProtocol::ReadMemoryCode, 0, 1));
    TarnokRerovFunctions functions;

    QVERIFY(!functions.IdentifyDevice());
    QVERIFY(functions.readResult.isEmpty());
    QCOMPARE(remote.writtenFrames(), FullIdentification);
    QVERIFY(!remote.memoryAccess());

    // Each identification judges its own flag block.
    remote.clearRecord();
    QVERIFY(functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), FullIdentification);
}

void TestFunctions::unansweredAccessOffIsSentOnceMore_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<bool>("result");
    QTest::addColumn<Frames>("frames");

    QTest::newRow("off, answered") << false << 0 << true << Frames{AccessOffFrame};
    QTest::newRow("off, first unanswered") << false << 1 << true << Frames{AccessOffFrame, AccessOffFrame};
    QTest::newRow("off, never answered") << false << 2 << false << Frames{AccessOffFrame, AccessOffFrame};
    QTest::newRow("on, unanswered") << true << 1 << false << Frames{AccessOnFrame};
}

// A remote that did not answer may not have taken the request: its memory must not stay open.
void TestFunctions::unansweredAccessOffIsSentOnceMore()
{
    QFETCH(bool, on);
    QFETCH(int, unanswered);
    QFETCH(bool, result);
    QFETCH(Frames, frames);
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    QVERIFY(functions.SetMemoryAccess(!on));
    remote.clearRecord();
    remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::MemoryAccessCode, 0, unanswered));

    QCOMPARE(functions.SetMemoryAccess(on), result);
    QCOMPARE(remote.writtenFrames(), frames);
    QCOMPARE(remote.memoryAccess(), !on && unanswered == 2);
}

void TestFunctions::accessOnFailingEndsTheTest_data()
{
    QTest::addColumn<ReplyFault>("fault");
    QTest::newRow("reply spoiled") << ReplyFault::StrayStartByte;
    QTest::newRow("reply lost, access switched on") << ReplyFault::ReplyLost;
}

void TestFunctions::accessOnFailingEndsTheTest()
{
    QFETCH(ReplyFault, fault);
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.addFault(fault, FaultScope(RemoteProtocol::MemoryAccessCode, 0, 1));
    TarnokRerovFunctions functions;

    // Access off once more, whatever became of the access-on request, and nothing else.
    QVERIFY(!functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), (Frames{IdentifyFrame, AccessOnFrame, AccessOffFrame}));
    QVERIFY(!remote.memoryAccess());
}

void TestFunctions::identifyReplyWithAnotherCodeIsAccepted()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setIdentifyReplyCode(0x0003);
    remote.setKindWord(0); // would fail the kind test, which does not run
    TarnokRerovFunctions functions;

    QVERIFY(functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), Frames{IdentifyFrame});
}

void TestFunctions::unparsableIdentifyReplyFails()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.addFault(ReplyFault::WrongChecksum, FaultScope(RemoteProtocol::IdentifyCode));
    TarnokRerovFunctions functions;

    QVERIFY(!functions.IdentifyDevice());
    QCOMPARE(remote.writtenFrames(), Frames{IdentifyFrame});
}

void TestFunctions::sendCommandKeepsItsArrayOnFailure()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.addFault(ReplyFault::StrayStartByte);
    TarnokRerovFunctions functions;

    QByteArray data = hex("01");
    QVERIFY(!functions.SendCommand(0x1E, data));
    QCOMPARE(data, hex("01"));
    QCOMPARE(remote.writtenFrames(), Frames{AccessOnFrame});
}

void TestFunctions::sendCommandHandsBackTheReplyData()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setIdentificationRecord(recordWithKindBytes(hex("20200000")));
    TarnokRerovFunctions functions;

    QByteArray data = hex("00");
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
    QCOMPARE(functions.readResult, hex("0102030405060708"));

    // Exactly six data bytes: the echo and nothing behind it still counts as a read.
    remote.addFault(ReplyFault::FewerBytes, FaultScope(RemoteProtocol::ReadMemoryCode, 0, 1, 8));
    QVERIFY(functions.ReadMemory(0x25, 0x200000, 8));
    QVERIFY(functions.readResult.isEmpty());

    // A failed read empties the result too.
    QVERIFY(functions.ReadMemory(0x25, 0x200000, 8));
    remote.addFault(ReplyFault::WrongChecksum, FaultScope(RemoteProtocol::ReadMemoryCode, 0, 1));
    QVERIFY(!functions.ReadMemory(0x25, 0x200000, 8));
    QVERIFY(functions.readResult.isEmpty());
}

void TestFunctions::readMemoryIntoNeedsABuffer()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;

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
    QCOMPARE(remote.writtenFrames(),
             (Frames{SimFrame::request(0x11, hex("2200" "00F000" "02AABB")),
                     SimFrame::request(0x10, hex("22" "04030201" "0D0C0B0A"))}));
    QCOMPARE(remote.memory(0x22, 0xF00000, 2), hex("AABB"));
}

void TestFunctions::statusRequestWithAndWithoutARemote()
{
    SimulatedHidSystem system;
    TarnokRerovFunctions functions;

    // No remote: the write fails and nothing more happens (and nothing hangs).
    emit functions.USBConnectionStatus(true);

    SimulatedRemote &remote = system.plugRemote();
    emit functions.USBConnectionStatus(false);
    QVERIFY(remote.writtenReports().isEmpty());

    emit functions.USBConnectionStatus(true);
    QCOMPARE(remote.writtenReports(), Frames{SimFrame::report(hex("16"))});
}

void TestFunctions::ledMessageLoggedOnceWhenAcknowledged()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    CapturedMessages log;

    functions.Free_Set();
    QCOMPARE(log.texts(), QStringList{"LED is switched on"});
    QCOMPARE(remote.writtenFrames(), Frames{LedFrame});
    QVERIFY(remote.ledOn());

    remote.addFault(ReplyFault::StrayStartByte);
    functions.Free_Set();
    QCOMPARE(log.texts().size(), 1);
}

void TestFunctions::imageCopiesAndReplacements()
{
    TarnokRerovFunctions functions;
    QVERIFY(functions.CopyEEPROMData().isEmpty());
    functions.ReplaceEEPROMData(QByteArray(1024, '\x5A'));
    QCOMPARE(functions.CopyEEPROMData(), QByteArray(1024, '\x5A'));
    QCOMPARE(functions.EEPROMData, QByteArray(1024, '\x5A'));
}

// A stand-in for a worker's transfer: holds the device lock while it runs memory reads on a
// transport object of its own, with memory access switched on around them.
class TransferThread : public QThread {
public:
    TransferThread(TarnokRerovFunctions &functions, int exchanges) : functions(functions), exchanges(exchanges) {}

    std::atomic<bool> holding{false};
    std::atomic<bool> finishedExchanges{false};

protected:
    void run() override
    {
        QMutexLocker locker(&functions.deviceLock());
        holding = true;
        USB own;
        functions.SetMemoryAccess(true);
        for (int i = 0; i < exchanges; ++i) {
            Command request{0x12, SimFrame::memoryReadPayload(0x22, 0xF00000, 51)};
            QByteArray frame;
            TarnokRerovFunctions::BuildFrame(request, frame);
            QByteArray report;
            if (own.WriteReport(frame) && own.ReadReport(report))
                TarnokRerovFunctions::ParseFrame(report, request);
        }
        functions.SetMemoryAccess(false);
        finishedExchanges = true;
    }

private:
    TarnokRerovFunctions &functions;
    const int exchanges;
};

void TestFunctions::transferHoldingTheLockKeepsIdentificationsOut()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    TransferThread transfer(functions, 200);

    // Identifications that wait for the lock, from a thread of their own, run beside the transfer.
    std::atomic<bool> stop{false};
    std::atomic<int> identifications{0};
    std::unique_ptr<QThread> identifier(QThread::create([&] {
        while (!stop) {
            QVERIFY(functions.IdentifyDevice());
            ++identifications;
        }
    }));
    identifier->start();
    QTRY_VERIFY(identifications > 0);
    transfer.start();
    QVERIFY(transfer.wait(60000));
    QTRY_VERIFY(identifications > 2);
    stop = true;
    QVERIFY(identifier->wait(60000));

    QCOMPARE(remote.interleavedRequests(), 0);
    // The transfer's exchanges form one unbroken run between its access on and off.
    const Frames frames = remote.writtenFrames();
    const QByteArray transferRead = SimFrame::request(0x12, SimFrame::memoryReadPayload(0x22, 0xF00000, 51));
    const int first = frames.indexOf(transferRead);
    QVERIFY(first > 0);
    QCOMPARE(frames.count(transferRead), 200);
    QCOMPARE(frames.at(first - 1), AccessOnFrame);
    for (const QByteArray &frame : frames.mid(first, 200))
        QCOMPARE(frame, transferRead);
    QCOMPARE(frames.at(first + 200), AccessOffFrame);
}

// Whoever holds the device, the GUI thread's forms are refused and send nothing; once it is
// free again they do their work.
void TestFunctions::guiFormsAreRefusedWhileTheDeviceIsHeld()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    functions.ReplaceEEPROMData("saved");

    DeviceLockHolder transfer(functions);
    const GuiCalls whileHeld = callFromTheGuiSide(functions, "loaded", [&transfer] { transfer.release(); });
    QCOMPARE(whileHeld.outcomes(), GuiCalls::allRefused());
    QVERIFY(remote.writtenReports().isEmpty());
    QCOMPARE(functions.CopyEEPROMData(), QByteArray("saved"));

    const GuiCalls whenFree = callFromTheGuiSide(functions, "loaded", [] {});
    QCOMPARE(whenFree.outcomes(),
             (QStringList{"identified: true", "copied", "replaced", "poll reported"}));
    QCOMPARE(whenFree.copied, std::optional<QByteArray>("saved"));
    QCOMPARE(functions.CopyEEPROMData(), QByteArray("loaded"));
    QCOMPARE(remote.writtenFrames(), FullIdentification + FullIdentification);
}

QTEST_GUILESS_MAIN(TestFunctions)
#include "tst_functions.moc"
