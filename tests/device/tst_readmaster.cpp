// The master read against the simulated remote control.
#include "CapturedMessages.h"
#include "ChunkPlan.h"
#include "ReadMaster.h"
#include "ReadWaits.h"
#include "SimulatedHidSystem.h"
#include "TestImages.h"
#include "WorkerHarness.h"

#include <QtTest>

using namespace RemoteProtocol;
using namespace WorkerHarness;
using TestImages::masterImage;

namespace {

// Counted once from the same chunk plan that the reader follows.
const int ChunkCount = chunkPlan().size();
// The flag-block read of the first identification comes before the first chunk.
constexpr int ReadsBeforeFirstChunk = 1;

// Every report of a read that gets as far as the second identification, whatever the replies.
Frames fullReadFrames()
{
    // After access off comes a second identification. So a full read sends identification(),
    // access on, the LED request, one read per chunk, access off and identification() again.
    Frames frames = identification();
    frames << AccessOn << frameOf(LedOnCode, LedPayload);
    for (const Chunk &chunk : chunkPlan())
        frames << frameOf(ReadMemoryCode, SimFrame::memoryReadPayload(ImageSpace, chunk.address, chunk.count));
    frames << AccessOff;
    return frames + identification();
}

// Filled with 0x55 so that a kept, replaced or emptied stored image can each be told apart.
const QByteArray OldImage(ImageSize, '\x55');

// A master plugged in, holding masterImage(), and a reader for it; the image held is OldImage.
struct Bench {
    // The remote holds masterImage and functions holds OldImage, so a successful read must replace
    // the one with the other.
    Bench()
    {
        remote.setImage(masterImage());
        functions.ReplaceEEPROMData(OldImage);
        master.functions = &functions;
    }
    SimulatedHidSystem system;
    // Declared after system, because this initializer calls system.plugRemote().
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    ReadMaster master;
};

} // namespace

class TestReadMaster : public QObject {
    Q_OBJECT
private slots:
    void fullReadStoresTheImageInAddressOrder();
    void failedReadEmptiesTheImage_data();
    void failedReadEmptiesTheImage();
    void remotePulledOutAfterTheLastChunk();
    void identificationCutShortLeavesNoMemoryOpen_data();
    void identificationCutShortLeavesNoMemoryOpen();
    void nothingReadWithoutAUsableRemote_data();
    void nothingReadWithoutAUsableRemote();
    void silentRemoteEndsTheRead_data();
    void silentRemoteEndsTheRead();
    void everyRunSignalsStartThenEnd_data();
    void everyRunSignalsStartThenEnd();
    void guiCallsAreRefusedWhileTheReadHoldsTheDevice();
};

void TestReadMaster::fullReadStoresTheImageInAddressOrder()
{
    Bench bench;
    CapturedMessages messages;

    QVERIFY(runOnce(bench.master));

    QVERIFY(bench.master.success);
    QCOMPARE(bench.functions.CopyEEPROMData(), masterImage());
    const Frames frames = bench.remote.writtenFrames();
    QCOMPARE(frames, fullReadFrames());
    // Index 6 is the first chunk's read request, right behind the identification, access on and
    // LED reports; index 7 is the second chunk's.
    QCOMPARE(frames.at(6), QByteArray::fromHex("020612002200 00F00033BB03"));
    QCOMPARE(frames.at(7), QByteArray::fromHex("020612002233 00F0003388 03"));
    // 26 = 6 + 20: the request for chunk 20, which the rows of failedReadEmptiesTheImage_data call
    // the last chunk.
    QCOMPARE(frames.at(26), QByteArray::fromHex("0206120022FC 03F00004EB03"));
    QVERIFY(!bench.remote.memoryAccess());
    QCOMPARE(messages.texts(), QStringList{"LED is switched on"});
    // No other request was interleaved with the read's own.
    QCOMPARE(bench.remote.interleavedRequests(), 0);
}

// Ways to spoil the read: one changes the remote's memory, the others damage a single reply.
enum class Spoil { ByteAt1022, NoAnswer, OnlyEcho, OneByteShort, MoreBytes, WrongChecksum, WrongEcho };
Q_DECLARE_METATYPE(Spoil)

void TestReadMaster::failedReadEmptiesTheImage_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<int>("chunk");

    // -1 because this row changes memory, not a reply; its skip of 0 goes unused.
    QTest::newRow("0xFE at byte 1022") << Spoil::ByteAt1022 << -1;
    // skip = 1 + 10 = 11. The flag read and chunks 0 to 9 are answered, and the fault hits the
    // request for chunk 10.
    QTest::newRow("chunk 10 unanswered") << Spoil::NoAnswer << 10;
    QTest::newRow("chunk 10 answers only the echo") << Spoil::OnlyEcho << 10;
    QTest::newRow("chunk 10 one byte short") << Spoil::OneByteShort << 10;
    QTest::newRow("chunk 10 with a wrong checksum") << Spoil::WrongChecksum << 10;
    // Byte 1022 still arrives right in these three: only the reply itself gives them away.
    QTest::newRow("chunk 10 answered with chunk 11") << Spoil::WrongEcho << 10;
    QTest::newRow("last chunk one byte short") << Spoil::OneByteShort << 20;
    QTest::newRow("last chunk with two bytes more") << Spoil::MoreBytes << 20;
}

void TestReadMaster::failedReadEmptiesTheImage()
{
    QFETCH(Spoil, spoil);
    QFETCH(int, chunk);

    Bench bench;
    const int skip = ReadsBeforeFirstChunk + chunk;
    switch (spoil) {
    case Spoil::ByteAt1022:
        // Writes 0xFE at CheckOffset inside the image. Every reply stays well formed, so only the
        // content check can fail the read.
        bench.remote.setMemory(ImageSpace, ImageAddress + CheckOffset, QByteArray(1, '\xFE'));
        break;
    case Spoil::NoAnswer:
        bench.remote.addFault(ReplyFault::NoAnswer, FaultScope(ReadMemoryCode, skip, 1));
        break;
    case Spoil::OnlyEcho:
        // Dropping 51 bytes removes the whole chunk and leaves only the echo.
        bench.remote.addFault(ReplyFault::FewerBytes, FaultScope(ReadMemoryCode, skip, 1, 51));
        break;
    case Spoil::OneByteShort:
        bench.remote.addFault(ReplyFault::FewerBytes, FaultScope(ReadMemoryCode, skip, 1, 1));
        break;
    case Spoil::MoreBytes:
        // Two bytes more than asked for.
        bench.remote.addFault(ReplyFault::MoreBytes, FaultScope(ReadMemoryCode, skip, 1, 2));
        break;
    case Spoil::WrongChecksum:
        bench.remote.addFault(ReplyFault::WrongChecksum, FaultScope(ReadMemoryCode, skip, 1));
        break;
    case Spoil::WrongEcho:
        // Shifted by ChunkSize, so, per its row, the reply echoes chunk 11 instead of chunk 10.
        bench.remote.addFault(ReplyFault::WrongEcho, FaultScope(ReadMemoryCode, skip, 1, ChunkSize));
        break;
    }
    CapturedMessages messages;

    QVERIFY(runOnce(bench.master));

    QVERIFY(!bench.master.success);
    // A failed read empties the stored image; it keeps neither OldImage nor a partial copy.
    QVERIFY(bench.functions.CopyEEPROMData().isEmpty());
    // Every chunk is still asked for at its own address, and memory access goes off again.
    QCOMPARE(bench.remote.writtenFrames(), fullReadFrames());
    QVERIFY(!bench.remote.memoryAccess());
    QCOMPARE(messages.textsBesidesLed(), QStringList{"Read Error:"});
    // The error is logged from ReadFromEEPROM itself.
    QCOMPARE(messages.all().last().function, QStringLiteral("bool ReadMaster::ReadFromEEPROM()"));
}

void TestReadMaster::remotePulledOutAfterTheLastChunk()
{
    Bench bench;
    // Every report before the second identification.
    const int reportsUpToAccessOff = fullReadFrames().size() - identification().size();
    // Pulled out right after access off. Every chunk was read, and only the second identification
    // can fail.
    bench.remote.pullOutAfterReports(reportsUpToAccessOff);
    CapturedMessages messages;

    QVERIFY(runOnce(bench.master));

    QVERIFY(!bench.master.success);
    // All chunks arrived, yet the image is emptied because the device was gone at the second
    // identification.
    QVERIFY(bench.functions.CopyEEPROMData().isEmpty());
    QCOMPARE(bench.remote.writtenFrames(), fullReadFrames().mid(0, reportsUpToAccessOff));
    QCOMPARE(messages.textsBesidesLed(), QStringList{"Device disconnect:"});
}

// An identification stops at its first unanswered request, which may leave the remote's memory
// open; the transfer closes it before it ends.
void TestReadMaster::identificationCutShortLeavesNoMemoryOpen_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("skip");
    QTest::addColumn<QStringList>("messages");

    // skip 0 loses the first reply of that code, so the first identification ends there.
    QTest::newRow("first identification, access-on reply lost") << int(MemoryAccessCode) << 0 << QStringList{};
    QTest::newRow("first identification, flag-read reply lost") << int(ReadMemoryCode) << 0 << QStringList{};
    // Behind the identification's access on and off and the transfer's own.
    QTest::newRow("second identification, access-on reply lost")
        << int(MemoryAccessCode) << 4 << QStringList{"Device disconnect:"};
    // 1 + ChunkCount passes the flag read and every chunk read, so the second identification's
    // flag read is hit.
    QTest::newRow("second identification, flag-read reply lost")
        << int(ReadMemoryCode) << ReadsBeforeFirstChunk + ChunkCount << QStringList{"Device disconnect:"};
}

void TestReadMaster::identificationCutShortLeavesNoMemoryOpen()
{
    QFETCH(int, code);
    QFETCH(int, skip);
    QFETCH(QStringList, messages);

    Bench bench;
    const RunWithALostReply run = runWithOneReplyLost(bench.master, bench.remote, quint16(code), skip);

    QVERIFY(run.finished);
    QVERIFY(!run.success);
    QCOMPARE(run.messages, messages);
    QCOMPARE(run.lastFrame, AccessOff);
    QVERIFY(!run.memoryLeftOpen);
    // The lost reply costs one bounded wait.
    QCOMPARE(run.waits, 1);
}

void TestReadMaster::nothingReadWithoutAUsableRemote_data()
{
    QTest::addColumn<bool>("remotePresent");
    QTest::addColumn<Frames>("sent");

    QTest::newRow("only a mouse plugged in") << false << Frames{};
    QTest::newRow("a remote of another kind")
        << true << Frames{frameOf(IdentifyCode, QByteArray(1, '\0')), AccessOff};
}

void TestReadMaster::nothingReadWithoutAUsableRemote()
{
    QFETCH(bool, remotePresent);
    QFETCH(Frames, sent);

    // Built without Bench, so that in the mouse-only row no remote is ever plugged and remote
    // stays null.
    SimulatedHidSystem system;
    const QString mouse = system.plugOtherDevice(0x046D, 0xC077);
    SimulatedRemote *remote = nullptr;
    if (remotePresent) {
        remote = &system.plugRemote();
        // The different kind word makes the identification reject this remote.
        remote->setKindWord(0x2040);
    }
    TarnokRerovFunctions functions;
    functions.ReplaceEEPROMData(OldImage);
    ReadMaster master;
    master.functions = &functions;
    CapturedMessages messages;

    QVERIFY(runOnce(master));

    QVERIFY(!master.success);
    // Unlike a failed read, a failed identification keeps OldImage.
    QCOMPARE(functions.CopyEEPROMData(), OldImage);
    QCOMPARE(messages.texts(), QStringList{});
    QCOMPARE(system.reportsWrittenTo(mouse), Frames{});
    // Only a plugged-in remote has frames to compare.
    if (remote)
        QCOMPARE(remote->writtenFrames(), sent);
}

// A remote that is plugged in but answers nothing ends the read after one bounded wait per
// request: at the first identification, or after the chunks and the second identification.
void TestReadMaster::silentRemoteEndsTheRead_data()
{
    QTest::addColumn<int>("answered");
    QTest::addColumn<QByteArray>("imageAfter");
    QTest::addColumn<QStringList>("messages");

    // Silent from the start, the image is kept. Silent after the identification, the read goes on,
    // fails and empties it.
    QTest::newRow("silent from the start") << 0 << OldImage << QStringList{};
    QTest::newRow("silent after the identification")
        << identification().size() << QByteArray() << QStringList{"Device disconnect:"};
}

void TestReadMaster::silentRemoteEndsTheRead()
{
    QFETCH(int, answered);
    QFETCH(QByteArray, imageAfter);
    QFETCH(QStringList, messages);

    Bench bench;
    const SilentRun run = runAgainstASilentRemote(bench.master, bench.remote, answered);

    QVERIFY(!run.success);
    QCOMPARE(run.messages, messages);
    // One bounded wait per unanswered request.
    QCOMPARE(run.waits, run.unanswered);
    QCOMPARE(bench.functions.CopyEEPROMData(), imageAfter);
}

void TestReadMaster::everyRunSignalsStartThenEnd_data()
{
    QTest::addColumn<bool>("remotePresent");
    QTest::addColumn<bool>("result");

    QTest::newRow("good read") << true << true;
    QTest::newRow("no remote") << false << false;
}

void TestReadMaster::everyRunSignalsStartThenEnd()
{
    QFETCH(bool, remotePresent);
    QFETCH(bool, result);

    Bench bench;
    // With the remote pulled out, every run fails without any report.
    if (!remotePresent)
        bench.remote.pullOut();

    // The worker is reused: the second run starts from the first one's result.
    const StatusRecord record = runTwiceRecordingStatus(bench.master, &ReadMaster::Read_Status, result);

    QCOMPARE(record.results, (QList<bool>{result, result}));
    // Read_Status is true at each run's start and false at its end.
    QCOMPARE(record.statuses, (QList<bool>{true, false, true, false}));
    // success reads false at each start signal and holds the result at each end signal, in both
    // runs.
    QCOMPARE(record.successAtSignal, (QList<bool>{false, result, false, result}));
}

// While the read holds the device (the remote holds it at chunk 5), the GUI thread's calls are
// refused at once, and the read goes on undisturbed.
void TestReadMaster::guiCallsAreRefusedWhileTheReadHoldsTheDevice()
{
    Bench bench;
    // skip 1 + 5: the flag read and chunks 0 to 4 go through, and the hold falls on chunk 5's
    // request.
    bench.remote.holdAt(ReadMemoryCode, ReadsBeforeFirstChunk + 5);
    CapturedMessages messages;

    const GuiCalls calls = callWhileTheTransferIsHeld(bench.master, bench.remote, bench.functions, "loaded");

    QCOMPARE(calls.outcomes(), GuiCalls::allRefused());
    QVERIFY(bench.master.isFinished());
    QVERIFY(bench.master.success);
    QCOMPARE(bench.functions.CopyEEPROMData(), masterImage());
    QCOMPARE(bench.remote.writtenFrames(), fullReadFrames());
    // The held read shows no interleaved request from the GUI calls.
    QCOMPARE(bench.remote.interleavedRequests(), 0);
    // The refused calls logged nothing.
    QCOMPARE(messages.texts(), QStringList{"LED is switched on"});
}

QTEST_GUILESS_MAIN(TestReadMaster)
#include "tst_readmaster.moc"
