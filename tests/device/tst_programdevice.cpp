// Programming a slave against the simulated remote control.
#include "CapturedMessages.h"
#include "ChunkPlan.h"
#include "TestImages.h"
#include "ProgramDevice.h"
#include "ReadWaits.h"
#include "SimulatedHidSystem.h"
#include "WorkerHarness.h"

#include <QtTest>

#include <algorithm>

using namespace RemoteProtocol;
using namespace WorkerHarness;
using TestImages::slaveImage;

// Registers ReplyFault with the meta-type system so that QTest data columns can carry it, as
// readBackDecidesWhateverTheWriteReply_data does.
Q_DECLARE_METATYPE(ReplyFault)

namespace {

// Computed once when the test binary starts. Every helper and test indexes into this one list, so
// chunk 3 is always Chunks.at(2).
const QList<Chunk> Chunks = chunkPlan();
// The flag-block read of the identification comes before the first read-back.
constexpr int ReadsBeforeFirstReadBack = 1;
// identify, access on, flag read, access off, access on, LED
constexpr int ReportsBeforeFirstChunk = 6;

// A write request reuses the read request's addressing payload (space, address, count) and appends
// the chunk's bytes, taken from the image at chunk.offset. So its header matches the read-back for
// the same chunk. With 51-byte chunks, the first write carries image bytes 0 to 50.
QByteArray writeFrame(const QByteArray &image, const Chunk &chunk)
{
    return frameOf(WriteMemoryCode, SimFrame::memoryReadPayload(ImageSpace, chunk.address, chunk.count)
                                        + image.mid(chunk.offset, chunk.count));
}

// The read-back request for one chunk. The program tests expect exactly one of these right after
// each chunk's write.
QByteArray readBackFrame(const Chunk &chunk)
{
    return frameOf(ReadMemoryCode, SimFrame::memoryReadPayload(ImageSpace, chunk.address, chunk.count));
}

// Every report of a run in which every chunk reads back equal.
Frames fullProgrammingFrames()
{
    // The identification reports, then access on and the LED request. These six reports make up
    // ReportsBeforeFirstChunk, so the first write sits at index 6.
    Frames frames = identification();
    frames << AccessOn << frameOf(LedOnCode, LedPayload);
    for (const Chunk &chunk : Chunks)
        frames << writeFrame(slaveImage(), chunk) << readBackFrame(chunk);
    // Access off closes every full run. A run that stops early may still end with it, as the
    // failure tests expect.
    return frames << AccessOff;
}

// The message logger's name of the transfer, as GCC and as Clang spell it.
const QStringList TransferNames{"bool ProgramDevice::WriteToEEPROM(unsigned char, long unsigned int, QByteArray)",
                                "bool ProgramDevice::WriteToEEPROM(unsigned char, unsigned long, QByteArray)"};

// A plugged-in slave whose memory does not hold the image yet, and a programmer for it.
struct Bench {
    // The remote's memory is zeroed so that a later match with slaveImage can only come from this
    // run's writes. The programmer keeps a pointer to functions; both are members of the same
    // Bench, so functions lives as long as the programmer.
    Bench()
    {
        remote.setImage(QByteArray(ImageSize, '\0'));
        functions.ReplaceEEPROMData(slaveImage());
        programmer.functions = &functions;
    }
    SimulatedHidSystem system;
    // Members initialize in declaration order, and this initializer calls system.plugRemote(). So
    // system must stay declared before remote, or the call would reach an unconstructed system.
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    ProgramDevice programmer;
};

} // namespace

class TestProgramDevice : public QObject {
    Q_OBJECT
private slots:
    void slaveTakesEveryChunk();
    void stopsAtTheFirstChunkThatDoesNotReadBackEqual_data();
    void stopsAtTheFirstChunkThatDoesNotReadBackEqual();
    void readBackDecidesWhateverTheWriteReply_data();
    void readBackDecidesWhateverTheWriteReply();
    void imageOfAnotherLengthIsRefused_data();
    void imageOfAnotherLengthIsRefused();
    void identificationCutShortLeavesNoMemoryOpen_data();
    void identificationCutShortLeavesNoMemoryOpen();
    void nothingWrittenWithoutAUsableRemote_data();
    void nothingWrittenWithoutAUsableRemote();
    void silentRemoteEndsTheRun_data();
    void silentRemoteEndsTheRun();
    void runWritesTheImageItCopiedAtItsStart();
    void everyRunSignalsStartThenEnd_data();
    void everyRunSignalsStartThenEnd();
    void guiCallsAreRefusedWhileTheRunHoldsTheDevice();
};

void TestProgramDevice::slaveTakesEveryChunk()
{
    Bench bench;
    CapturedMessages messages;

    QVERIFY(runOnce(bench.programmer));

    // Success is checked together with the remote's memory and the sent frames. A run that claims
    // success without writing still fails here.
    QVERIFY(bench.programmer.success);
    QCOMPARE(bench.remote.image(), slaveImage());
    const Frames frames = bench.remote.writtenFrames();
    QCOMPARE(frames, fullProgrammingFrames());
    // Index 6 is the first write, right behind the six preamble reports.
    const QByteArray firstWrite = frames.at(ReportsBeforeFirstChunk);
    // 63 bytes: a 10-byte header, the 51 image bytes compared below and two trailing bytes.
    QCOMPARE(firstWrite.size(), 63);
    QCOMPARE(firstWrite.left(10), QByteArray::fromHex("02391100220000F00033"));
    QCOMPARE(firstWrite.mid(10, 51), slaveImage().left(51));
    QCOMPARE(frames.at(ReportsBeforeFirstChunk + 1), QByteArray::fromHex("020612002200 00F00033BB03"));
    // The third report from the end is the last chunk's write. Its read-back and access off follow
    // it.
    QCOMPARE(frames.at(frames.size() - 3), QByteArray::fromHex("020A110022FC03F00004FFFFFFFFEF03"));
    QVERIFY(!bench.remote.memoryAccess());
    // A good run logs only the LED message; any error text would show up here.
    QCOMPARE(messages.texts(), QStringList{"LED is switched on"});
    // The run must leave the image it was given unchanged.
    QCOMPARE(bench.functions.CopyEEPROMData(), slaveImage());
}

// Ways to spoil chunk 3 on the remote's side. The switch in the test turns each one into one
// set-up call.
enum class Spoil { KeepsOldContent, OneByteShort, OnlyEcho, Unanswered, PulledOut };
Q_DECLARE_METATYPE(Spoil)

void TestProgramDevice::stopsAtTheFirstChunkThatDoesNotReadBackEqual_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<bool>("accessOffSent");

    QTest::newRow("memory keeps its old content from chunk 3") << Spoil::KeepsOldContent << true;
    QTest::newRow("read-back of chunk 3 one byte short") << Spoil::OneByteShort << true;
    QTest::newRow("read-back of chunk 3 only the echo") << Spoil::OnlyEcho << true;
    QTest::newRow("read-back of chunk 3 unanswered") << Spoil::Unanswered << true;
    // Gone before the read-back: access off cannot reach it, and it forgets access anyway.
    QTest::newRow("pulled out after the write of chunk 3") << Spoil::PulledOut << false;
}

void TestProgramDevice::stopsAtTheFirstChunkThatDoesNotReadBackEqual()
{
    QFETCH(Spoil, spoil);
    QFETCH(bool, accessOffSent);

    Bench bench;
    // Index 2, chunk 3.
    const int third = 2;
    const Chunk &thirdChunk = Chunks.at(third);
    // skip = 1 + 2 = 3. The identification's flag read and the read-backs of chunks 1 and 2 are
    // answered normally; the fault hits the fourth ReadMemoryCode request, chunk 3's read-back.
    const int skip = ReadsBeforeFirstReadBack + third;
    switch (spoil) {
    case Spoil::KeepsOldContent:
        bench.remote.keepOldContentFrom(ImageSpace, thirdChunk.address);
        break;
    case Spoil::OneByteShort:
        // The last FaultScope argument is how many bytes are dropped: 1 here, and 51 in OnlyEcho,
        // which the row names as leaving only the echo.
        bench.remote.addFault(ReplyFault::FewerBytes, FaultScope(ReadMemoryCode, skip, 1, 1));
        break;
    case Spoil::OnlyEcho:
        bench.remote.addFault(ReplyFault::FewerBytes, FaultScope(ReadMemoryCode, skip, 1, 51));
        break;
    case Spoil::Unanswered:
        bench.remote.addFault(ReplyFault::NoAnswer, FaultScope(ReadMemoryCode, skip, 1));
        break;
    case Spoil::PulledOut:
        // 6 + 2 * 2 + 1 = 11 reports. These are the preamble, the write and read-back of chunks 1
        // and 2, and the write of chunk 3. The remote is gone before chunk 3's read-back can go
        // out.
        bench.remote.pullOutAfterReports(ReportsBeforeFirstChunk + 2 * third + 1);
        break;
    }
    CapturedMessages messages;

    QVERIFY(runOnce(bench.programmer));

    QVERIFY(!bench.programmer.success);
    // Apart from the LED message, the single failure text is logged.
    QCOMPARE(messages.textsBesidesLed(), QStringList{"Prog not success"});
    // The last message must come from the transfer method itself, under either compiler's spelling
    // of it.
    QVERIFY(TransferNames.contains(messages.all().last().function));
    // The first 11 frames of a full run. Nothing from chunk 4 on is ever sent after a bad
    // read-back.
    Frames expected = fullProgrammingFrames().mid(0, ReportsBeforeFirstChunk + 2 * third + 1);
    if (spoil != Spoil::PulledOut)
        expected << readBackFrame(thirdChunk);
    if (accessOffSent)
        expected << AccessOff;
    QCOMPARE(bench.remote.writtenFrames(), expected);
    // Checked in every row, including PulledOut, where no access-off frame went out.
    QVERIFY(!bench.remote.memoryAccess());
    // The chunks before stay written.
    QCOMPARE(bench.remote.memory(ImageSpace, ImageAddress, thirdChunk.offset), slaveImage().left(thirdChunk.offset));
}

// The reply to a write is not judged: a chunk that reads back equal is written.
void TestProgramDevice::readBackDecidesWhateverTheWriteReply_data()
{
    QTest::addColumn<ReplyFault>("fault");
    QTest::addColumn<int>("skip");
    QTest::addColumn<int>("times");

    // times -1 spoils every write reply, starting from the first (skip 0).
    QTest::newRow("every write reply with a stray start byte") << ReplyFault::StrayStartByte << 0 << -1;
    // skip 2 lets the first two write replies through, so the third write's reply is lost.
    QTest::newRow("reply to the write of chunk 3 lost") << ReplyFault::ReplyLost << 2 << 1;
}

void TestProgramDevice::readBackDecidesWhateverTheWriteReply()
{
    QFETCH(ReplyFault, fault);
    QFETCH(int, skip);
    QFETCH(int, times);

    Bench bench;
    bench.remote.addFault(fault, FaultScope(WriteMemoryCode, skip, times));
    CapturedMessages messages;

    QVERIFY(runOnce(bench.programmer));

    QVERIFY(bench.programmer.success);
    QCOMPARE(bench.remote.image(), slaveImage());
    // The frames match an undisturbed run: a bad write reply causes neither a retry nor an early
    // stop.
    QCOMPARE(bench.remote.writtenFrames(), fullProgrammingFrames());
    QCOMPARE(messages.texts(), QStringList{"LED is switched on"});
}

void TestProgramDevice::imageOfAnotherLengthIsRefused_data()
{
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << 0;
    QTest::newRow("1 byte") << 1;
    // One byte more than a single chunk.
    QTest::newRow("52 bytes") << 52;
    // 1020 is exactly 20 chunks of 51 bytes. Being a multiple of the chunk size does not make a
    // length acceptable.
    QTest::newRow("1020 bytes, a multiple of 51") << 1020;
    QTest::newRow("1023 bytes") << 1023;
    QTest::newRow("1025 bytes") << 1025;
}

void TestProgramDevice::imageOfAnotherLengthIsRefused()
{
    QFETCH(int, length);

    Bench bench;
    bench.functions.ReplaceEEPROMData(QByteArray(length, '\x5A'));
    CapturedMessages messages;

    QVERIFY(runOnce(bench.programmer));

    QVERIFY(!bench.programmer.success);
    // No report at all, not even the identification: the length is checked before the device is
    // touched.
    QCOMPARE(bench.remote.writtenFrames(), Frames{});
    QCOMPARE(bench.remote.image(), QByteArray(ImageSize, '\0'));
    // The refusal still logs the programming failure text.
    QCOMPARE(messages.texts(), QStringList{"Prog not success"});
}

// An identification stops at its first unanswered request, which may leave the remote's memory
// open; the transfer closes it before it ends.
void TestProgramDevice::identificationCutShortLeavesNoMemoryOpen_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("skip");
    QTest::addColumn<QStringList>("messages");

    // skip 0 loses the very first reply of that code, so the identification ends at that request.
    QTest::newRow("identification, access-on reply lost") << int(MemoryAccessCode) << 0 << QStringList{};
    QTest::newRow("identification, flag-read reply lost") << int(ReadMemoryCode) << 0 << QStringList{};
}

void TestProgramDevice::identificationCutShortLeavesNoMemoryOpen()
{
    QFETCH(int, code);
    QFETCH(int, skip);
    QFETCH(QStringList, messages);

    Bench bench;
    const RunWithALostReply run = runWithOneReplyLost(bench.programmer, bench.remote, quint16(code), skip);

    QVERIFY(run.finished);
    QVERIFY(!run.success);
    QCOMPARE(run.messages, messages);
    // Wherever the identification stopped, the last report sent is access off.
    QCOMPARE(run.lastFrame, AccessOff);
    QVERIFY(!run.memoryLeftOpen);
    // The lost reply costs exactly one bounded wait, and the run does not wait again after it.
    QCOMPARE(run.waits, 1);
}

// Remote unplugged, remote with a different kind word, or remote reporting flag byte 0.
enum class Slave { None, OtherKind, FlagByteZero };
Q_DECLARE_METATYPE(Slave)

// Nothing is written to a device that fails the identification: only its requests go out.
void TestProgramDevice::nothingWrittenWithoutAUsableRemote_data()
{
    QTest::addColumn<Slave>("slave");
    QTest::addColumn<Frames>("sent");

    QTest::newRow("only a mouse plugged in") << Slave::None << Frames{};
    QTest::newRow("a remote of another kind")
        << Slave::OtherKind << Frames{frameOf(IdentifyCode, QByteArray(1, '\0')), AccessOff};
    // With flag byte 0, the whole identification goes out but nothing after it.
    QTest::newRow("a remote with flag byte 0") << Slave::FlagByteZero << identification();
}

void TestProgramDevice::nothingWrittenWithoutAUsableRemote()
{
    QFETCH(Slave, slave);
    QFETCH(Frames, sent);

    Bench bench;
    // A second HID device is present in every row, so the test also shows that it is never written
    // to.
    const QString mouse = bench.system.plugOtherDevice(0x046D, 0xC077);
    if (slave == Slave::None)
        bench.remote.pullOut();
    if (slave == Slave::OtherKind)
        bench.remote.setKindWord(0x2040);
    if (slave == Slave::FlagByteZero)
        bench.remote.setFlagByte(0);
    CapturedMessages messages;

    QVERIFY(runOnce(bench.programmer));

    QVERIFY(!bench.programmer.success);
    QCOMPARE(bench.remote.writtenFrames(), sent);
    QCOMPARE(bench.remote.image(), QByteArray(ImageSize, '\0'));
    QCOMPARE(bench.system.reportsWrittenTo(mouse), Frames{});
    // None of these cases logs a message, not even the failure text that the length check logs.
    QCOMPARE(messages.texts(), QStringList{});
}

// A remote that is plugged in but answers nothing ends the run after one bounded wait per
// request: at the identification, or at the first read-back.
void TestProgramDevice::silentRemoteEndsTheRun_data()
{
    QTest::addColumn<int>("answered");
    QTest::addColumn<QStringList>("messages");

    // answered = 0: the very first request goes unanswered.
    QTest::newRow("silent from the start") << 0 << QStringList{};
    // Answering exactly the identification's reports lets the run reach the first read-back. That
    // read-back fails with the programming failure text.
    QTest::newRow("silent after the identification") << identification().size() << QStringList{"Prog not success"};
}

void TestProgramDevice::silentRemoteEndsTheRun()
{
    QFETCH(int, answered);
    QFETCH(QStringList, messages);

    Bench bench;
    const SilentRun run = runAgainstASilentRemote(bench.programmer, bench.remote, answered);

    QVERIFY(!run.success);
    QCOMPARE(run.messages, messages);
    // Each unanswered request costs one bounded wait, no more.
    QCOMPARE(run.waits, run.unanswered);
}

// A file loaded while a run is under way changes only the next run. The remote holds the run
// at its first write, after it took its copy of the image.
void TestProgramDevice::runWritesTheImageItCopiedAtItsStart()
{
    Bench bench;
    // The hold falls on the first write request, after the run has taken its copy of the image
    // from functions.
    bench.remote.holdAt(WriteMemoryCode);
    QByteArray loaded = slaveImage();
    // A reversed copy differs from slaveImage, so the checks below can tell the two images apart.
    std::reverse(loaded.begin(), loaded.end());

    bench.programmer.start();
    QVERIFY(bench.remote.waitUntilHeld());
    // The load runs on its own thread while the programmer is held. The lambda captures bench and
    // loaded by reference; the waits below keep both alive until the thread is done.
    std::unique_ptr<QThread> load(QThread::create([&] { bench.functions.ReplaceEEPROMData(loaded); }));
    load->start();
    bench.remote.releaseHold();
    // The 30000 ms bound makes a hung run fail the test instead of blocking it.
    QVERIFY(bench.programmer.wait(30000));
    QVERIFY(load->wait(30000));

    QVERIFY(bench.programmer.success);
    QCOMPARE(bench.remote.image(), slaveImage());
    // The load did reach functions; it just did not affect the run already under way.
    QCOMPARE(bench.functions.CopyEEPROMData(), loaded);

    // A fresh run copies the image again, so this time it writes the reversed one.
    QVERIFY(runOnce(bench.programmer));
    QVERIFY(bench.programmer.success);
    QCOMPARE(bench.remote.image(), loaded);
}

void TestProgramDevice::everyRunSignalsStartThenEnd_data()
{
    QTest::addColumn<int>("imageLength");
    QTest::addColumn<bool>("result");

    // 1024 bytes is an accepted length.
    QTest::newRow("slave programmed") << 1024 << true;
    // 1000 bytes is refused before any report is sent.
    QTest::newRow("image refused") << 1000 << false;
}

void TestProgramDevice::everyRunSignalsStartThenEnd()
{
    QFETCH(int, imageLength);
    QFETCH(bool, result);

    Bench bench;
    bench.functions.ReplaceEEPROMData(slaveImage().left(imageLength));

    // The same programmer object runs twice, so state left by the first run is carried into the
    // second.
    const StatusRecord record = runTwiceRecordingStatus(bench.programmer, &ProgramDevice::write_status, result);

    QCOMPARE(record.results, (QList<bool>{result, result}));
    // write_status is emitted with true at each run's start and false at its end.
    QCOMPARE(record.statuses, (QList<bool>{true, false, true, false}));
    // success reads false at each start signal, even in the second run after a successful first.
    // So it is cleared before the start signal, and at the end signal it already holds the result.
    QCOMPARE(record.successAtSignal, (QList<bool>{false, result, false, result}));
}

// While the run holds the device (the remote holds it at the write of chunk 3), the GUI
// thread's calls are refused at once, and the run goes on undisturbed.
void TestProgramDevice::guiCallsAreRefusedWhileTheRunHoldsTheDevice()
{
    Bench bench;
    // The second argument works like a skip count: 2 lets two writes through, so the hold falls on
    // chunk 3's write.
    bench.remote.holdAt(WriteMemoryCode, 2);

    const GuiCalls calls = callWhileTheTransferIsHeld(bench.programmer, bench.remote, bench.functions, "loaded");

    // Every GUI call made during the hold is refused.
    QCOMPARE(calls.outcomes(), GuiCalls::allRefused());
    QVERIFY(bench.programmer.isFinished());
    QVERIFY(bench.programmer.success);
    QCOMPARE(bench.remote.image(), slaveImage());
    // The refused calls left functions unchanged, including the attempt to load "loaded".
    QCOMPARE(bench.functions.CopyEEPROMData(), slaveImage());
    QCOMPARE(bench.remote.writtenFrames(), fullProgrammingFrames());
    // No request from the GUI calls got in between the run's own requests.
    QCOMPARE(bench.remote.interleavedRequests(), 0);
}

QTEST_GUILESS_MAIN(TestProgramDevice)
#include "tst_programdevice.moc"
